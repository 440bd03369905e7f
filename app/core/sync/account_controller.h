#pragma once

// The signed-in account, for the whole run. The controller restores the stored session at start,
// runs every account operation (create, sign in, recover, reset, change password, new recovery
// key, delete, sign out), keeps the access token fresh for every other caller of the service, and
// holds the 32-byte data key in memory. It publishes an AccountState that the app watches: sync,
// the backups and settings sync run exactly while the status is signedIn.
//
//   auto &account = container.notifier(accountControllerProvider);
//   co_await account.signIn(email, password);          // SyncApiException 401: wrong password
//   const QString token = co_await account.freshToken();
//
// Where things live:
// - the secure store: `orvane_sync_session` (JSON: token, refreshToken, email) and
//   `orvane_sync_dek` (the data key in Base64), both written at sign-in and deleted at sign-out;
// - the preferences: `orvane_signout_pending`, set while a sign-out or a deletion is under way, so
//   that the next start finishes one that a crash interrupted, and the sync watermarks
//   (SyncStore), adopted at sign-in and cleared at sign-out.
// A sign-out wipes the device: the note library goes back to its default state and every media
// file is deleted. A session the service no longer accepts (a refresh answered 401) only drops the
// session; notes stay. Offline or service errors during a refresh never sign anyone out.
//
// Token refresh is single-flight and starts 120 s before expiry; a token whose expiry cannot be
// read is refreshed on every use. Nothing else is guarded: the account screens disable their
// actions while an operation runs. No password, token, key or recovery text is ever logged.

#include "core/sync/account_state.h"
#include "core/sync/pro_cancel_token.h"
#include "core/sync/pro_types.h"
#include "core/sync/sync_api_types.h"
#include "platform/state/provider_container.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orvane {

class Preferences;
class SecureStore;
class SharedOperation;
class SyncApi;

/// A feedback message; the optional values are sent only when given.
struct FeedbackMessage {
    /// "bug", "idea" or "other".
    QString category;
    QString message;
    /// Version, "+" and build number.
    std::optional<QString> appVersion;
    /// feedbackPlatform().
    std::optional<QString> platform;
    /// The event log, when the user included it.
    std::optional<QString> diagnosticLog;
};

/// The platform text that feedback carries: "linux", a space and the operating-system version.
QString feedbackPlatform();

class AccountController : public Notifier<AccountState>, public std::enable_shared_from_this<AccountController>
{
public:
    /// How long before its expiry an access token is refreshed.
    static constexpr qint64 kRefreshLeadSeconds = 120;

    /// The secure-store record of the session.
    static QString sessionKey() { return QStringLiteral("orvane_sync_session"); }
    /// The secure-store record of the data key.
    static QString dataKeyKey() { return QStringLiteral("orvane_sync_dek"); }
    /// The preference set while a sign-out or an account deletion is under way.
    static QString signOutPendingKey() { return QStringLiteral("orvane_signout_pending"); }

    AccountController() = default;
    /// Makes the service client (closed when the provider goes), starts reading the stored session
    /// without waiting for it, and returns the unknown state.
    AccountState build(Ref &ref) override;

    /// Completes when the stored session has been read and the state is no longer unknown (also
    /// after an interrupted sign-out was finished); rethrows what went wrong while reading it.
    QCoro::Task<void> hydrated();

    // Account flows. Every failure leaves the stored session, the memory and the state as they
    // were, except where said.

    /// Mails a verification code to `email`.
    QCoro::Task<void> startEmailVerification(QString email);
    /// Creates the account with a new data key and recovery key, signs in, and answers the
    /// recovery key's text.
    QCoro::Task<QString> signUp(QString code, QString email, QString password);
    /// Signs in and opens the data key (SyncApiException 401 for wrong credentials; a
    /// CryptoException when the data key does not open).
    QCoro::Task<void> signIn(QString email, QString password);
    /// Opens the data key with the recovery key text (any grouping, spaces or dots), sets a new
    /// password and signs in with the tokens of that password change.
    QCoro::Task<void> recover(QString email, QString newPassword, QString recoveryKeyText);
    /// Replaces the account's keys (its synced data starts over), signs in, marks every recording
    /// and image for backup again, and answers the new recovery key's text.
    QCoro::Task<QString> resetAccount(QString code, QString email, QString password);
    /// Seals the data key under `newPassword` and sends it; keeps the new tokens. Throws "not
    /// signed in" without an e-mail, token or data key.
    QCoro::Task<void> changePassword(QString newPassword);
    /// Replaces the recovery key (the old one stops working) and answers the new key's text.
    /// Throws "not signed in" without a token or data key.
    QCoro::Task<QString> regenerateRecoveryKey();
    /// Deletes the account, then signs out locally. A wrong password (or any failure but a 401,
    /// which means the account is already gone for this device) leaves it signed in.
    QCoro::Task<void> deleteAccount(QString password);
    /// Tells the service (its errors ignored), then wipes this device's account data, library and
    /// media. Other failures propagate and the next start finishes the sign-out.
    QCoro::Task<void> signOut();

    // Tokens and the data key.

    /// A usable access token: the current one, or a refreshed one when it expires within 120 s or
    /// its expiry cannot be read. An offline or failing refresh gives the current token; a refresh
    /// answered 401 drops the session and throws "session expired". Throws "not signed in"
    /// without a token.
    QCoro::Task<QString> freshToken();
    /// The access token in memory; none when signed out.
    std::optional<QString> accessToken() const { return m_accessToken; }
    /// The 32-byte data key in memory; none when signed out.
    std::optional<QByteArray> dataKey() const { return m_dataKey; }

    // Service calls with a fresh token.

    /// The stored settings blob, or none.
    QCoro::Task<std::optional<QString>> getSettings();
    /// Stores the settings blob.
    QCoro::Task<void> putSettings(QString blob);
    /// Sends feedback.
    QCoro::Task<void> submitFeedback(FeedbackMessage feedback);

    // Cloud processing, with a fresh token; see SyncApi for the streams' failures.

    /// Transcribes the recording at `audioPath` in the cloud `mode` ("speed" or "accuracy");
    /// `durationMs` as far as known, else 0. Completes when the stream ends.
    QCoro::Task<void> processCloudTranscribe(QString audioPath, ProCancelToken cancel, bool diarize,
                                             qint64 durationMs, QString mode, ProTranscribeHandlers handlers);
    /// Structures `text` (a transcript, or a note's Markdown for a summary-only run) in `style`
    /// with `proseStrength` ("low", "moderate" or "high"). Completes when the stream ends.
    QCoro::Task<void> processCloudStructure(QString text, QString style, QString proseStrength, bool summaryOnly,
                                            ProCancelToken cancel, ProStructureHandlers handlers);
    /// The service's time estimates.
    QCoro::Task<ProEstimate> proEstimate();
    /// This month's cloud processing time and allowance.
    QCoro::Task<ProUsage> proUsage();

private:
    struct StoredSession {
        QString token;
        QString refreshToken;
        QString email;
    };
    struct RefreshFlight;
    struct NewAccountKeys;

    QCoro::Task<void> _hydrate(quint64 generation);
    QCoro::Task<void> _reportedHydrate(quint64 generation);
    static std::optional<StoredSession> _parseSession(const QString &text);
    static std::optional<QByteArray> _parseDataKey(const QString &text);

    QCoro::Task<QString> _refreshTokens();
    QCoro::Task<void> _runRefresh(std::shared_ptr<RefreshFlight> flight);
    QCoro::Task<QString> _performRefresh();
    static bool _isExpiringSoon(const QString &token);
    QCoro::Task<void> _expireSession();

    QCoro::Task<void> _writeSession(QString email);
    QCoro::Task<void> _persist(QString email, TokenPair tokens, QByteArray dataKey);
    QCoro::Task<void> _completeSignOut();
    QCoro::Task<void> _removeStoredSession();
    void _forgetSession();
    QCoro::Task<NewAccountKeys> _newAccountKeys(QString code, QString email, QString password);
    QCoro::Task<std::shared_ptr<Preferences>> _preferences();

    std::shared_ptr<SyncApi> m_api;
    std::shared_ptr<SecureStore> m_secure;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    std::optional<QByteArray> m_dataKey;
    std::shared_ptr<RefreshFlight> m_refresh;
    std::shared_ptr<SharedOperation> m_hydration;
    /// Grows with every new, changed or dropped session, so that a refresh or a start-up read that
    /// finishes afterwards cannot bring back tokens of a session that is gone.
    quint64 m_sessionGeneration = 0;
};

/// The account controller and its state, for the whole run; unknown until the stored session has
/// been read.
inline const auto accountControllerProvider = NotifierProvider<AccountController>(QStringLiteral("accountController"));

} // namespace orvane
