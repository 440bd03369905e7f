#pragma once

// The account as the rest of the app sees it: whether someone is signed in, and as whom. The
// account controller publishes it; sync, the backups and settings sync run exactly while the
// status is signedIn, and the capture controller offers cloud processing only then.

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace orvane {

/// Where the account stands.
enum class AccountStatus {
    /// The stored session has not been read yet.
    unknown,
    signedOut,
    signedIn,
};

/// The published account state. Only a signed-in state carries an e-mail address.
struct AccountState {
    AccountStatus status = AccountStatus::unknown;
    /// The account's e-mail address while signed in.
    std::optional<QString> email;

    /// Before the stored session has been read.
    static AccountState unknownState() { return {}; }
    static AccountState signedOutState() { return {AccountStatus::signedOut, std::nullopt}; }
    static AccountState signedInState(const QString &email) { return {AccountStatus::signedIn, email}; }

    bool isSignedIn() const { return status == AccountStatus::signedIn; }

    bool operator==(const AccountState &) const = default;
};

/// An account operation refused in the current state: "not signed in", or "session expired"
/// when the service no longer accepted the session and it was dropped.
class AccountStateException : public std::exception
{
public:
    explicit AccountStateException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {
    }
    /// "not signed in" or "session expired".
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    static AccountStateException notSignedIn() { return AccountStateException(QStringLiteral("not signed in")); }
    static AccountStateException sessionExpired()
    {
        return AccountStateException(QStringLiteral("session expired"));
    }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace orvane
