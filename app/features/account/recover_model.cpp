/*
 * Regains an account from an email address, a recovery key and a new password. The submit path
 * trims and checks the input, runs the recovery through the shared call pattern and turns each
 * kind of failure into a message for the page. Only a success with the page still open leads on to
 * the library.
 */
#include "features/account/recover_model.h"

#include "core/app/autofill_commit.h"
#include "core/app/run_detached.h"
#include "core/sync/account_controller.h"
#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/sync_api_exceptions.h"
#include "platform/text/trim.h"
#include "router/router.h"

namespace orvane {

RecoverModel::RecoverModel(QObject *parent)
    : AccountFormModel(parent)
{
}

void RecoverModel::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
}

void RecoverModel::setRecoveryKey(const QString &recoveryKey)
{
    if (m_recoveryKey == recoveryKey)
        return;
    m_recoveryKey = recoveryKey;
    Q_EMIT recoveryKeyChanged();
}

void RecoverModel::setNewPassword(const QString &newPassword)
{
    if (m_newPassword == newPassword)
        return;
    m_newPassword = newPassword;
    Q_EMIT newPasswordChanged();
}

void RecoverModel::submit()
{
    runDetached(runSubmit());
}

void RecoverModel::lostRecoveryKey()
{
    // Ignored during a running call, so no page is pushed over one that is about to navigate away.
    if (!busy() && container())
        router()->push(QStringLiteral("/account/reset"));
}

QCoro::Task<void> RecoverModel::runSubmit()
{
    if (busy() || !container())
        co_return;
    // Works on trimmed copies: stray blanks around a pasted address or key do no harm, and the
    // fields keep what was typed. The password is taken exactly as entered.
    const QString email = trimWs(m_email);
    const QString keyText = trimWs(m_recoveryKey);
    const QString password = m_newPassword;
    if (!looksLikeEmail(email) || keyText.isEmpty() || password.size() < kMinPasswordLength) {
        setErrorText(QStringLiteral("Enter your email, your recovery key, and a new password of 8+ characters."));
        co_return;
    }
    AccountController &account = this->account();
    auto recovering = runCall(
        [&account, email, password, keyText]() -> QCoro::Task<void> {
            auto recovery = account.recover(email, password, keyText);
            co_await recovery;
            // Runs only once recovery has succeeded, so a refused attempt does not reach the
            // autofill commit.
            auto committing = commitAutofillForSave();
            co_await committing;
        },
        [](const SyncApiException &error) {
            // Status 401 and 400 get messages specific to recovery, 0 is reported as a network
            // failure, and the rest show the service's own error text.
            switch (error.status()) {
            case 401:
                return QStringLiteral("That recovery key doesn\u2019t match this account.");
            case 400:
                return QStringLiteral("This account has no recovery key on file.");
            case 0:
                return networkErrorText();
            default:
                return error.error();
            }
        },
        [](const std::exception &error) {
            // The pointer form of the cast yields null for other exception types instead of
            // throwing, so they fall through to the empty text.
            if (dynamic_cast<const RecoveryKeyFormatException *>(&error))
                return QStringLiteral("That doesn\u2019t look like a valid recovery key.");
            // An empty text makes runCall show its generic message.
            return QString();
        });
    if (!co_await recovering)
        co_return;
    // The library replaces the whole history: neither this page nor the sign-in page stays below.
    router()->go(QStringLiteral("/"));
}

} // namespace orvane
