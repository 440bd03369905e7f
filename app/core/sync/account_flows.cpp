// The account flows: create, sign in, recover, reset, change password, new recovery key, delete
// and sign out.

#include "core/sync/account_controller.h"

#include "core/app/event_log.h"
#include "core/app/preferences_provider.h"
#include "core/data/note_repository_provider.h"
#include "core/sync/crypto/kdf_params.h"
#include "core/sync/crypto/recovery_key.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "core/sync/sync_store.h"
#include "platform/prefs/preferences.h"

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// Carries out the account operations around one data key that reaches the service only in sealed
// form. The password yields a proof for the service and a sealing key, and the recovery key yields
// a second such pair, so either secret can open the same data key. Sign-up and reset draw fresh
// keys in _newAccountKeys(), sign-in and recovery open the sealed key the service returns, and all
// four hand the result to _persist(). Deletion and sign-out set the pending flag before calling
// the service and finish in _completeSignOut().
QString base64(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// This Qt call skips characters outside the Base64 alphabet and reports no error, so damaged text
// is not noticed here but left to the decryption that follows.
QByteArray fromBase64(const QString &text)
{
    return QByteArray::fromBase64(text.toLatin1());
}

// What the password gives: the proof sent to the service and the key that seals the data key.
struct PasswordKeys {
    // Sent in Base64 at login, and again to confirm a deletion.
    QByteArray authHash;
    // Stays on the device; the service receives only the data key sealed with it.
    QByteArray stretchedKey;
};

// Both values come from one master key, and the e-mail address is an input to it. Callers must
// therefore pass the account's own address, not just the right password.
QCoro::Task<PasswordKeys> passwordKeys(QString email, QString password)
{
    auto deriving = SyncCrypto::deriveMasterKey(email, password);
    const QByteArray master = co_await deriving;
    auto hashing = SyncCrypto::deriveAuthHash(master);
    const QByteArray authHash = co_await hashing;
    auto stretching = SyncCrypto::deriveStretchedKey(master);
    const QByteArray stretched = co_await stretching;
    co_return PasswordKeys{authHash, stretched};
}

// A recovery key's proof for the service and the key that seals the data key under it.
struct RecoveryKeys {
    QByteArray authHash;
    QByteArray wrapKey;
};

// Works from the recovery key alone, without the e-mail address or a master key.
QCoro::Task<RecoveryKeys> recoveryKeys(QByteArray recoveryKey)
{
    auto hashing = SyncCrypto::deriveRecoveryAuthHash(recoveryKey);
    const QByteArray authHash = co_await hashing;
    auto wrapping = SyncCrypto::deriveRecoveryWrapKey(recoveryKey);
    const QByteArray wrapKey = co_await wrapping;
    co_return RecoveryKeys{authHash, wrapKey};
}

} // namespace

/// The key material of a new account (sign-up and reset).
struct AccountController::NewAccountKeys {
    // The part that is sent to the service; the two keys below are in the clear and are not sent.
    AccountKeys keys;
    QByteArray dataKey;
    QByteArray recoveryKey;
};

// Seals the same data key twice, under the password's key and under the recovery key's, so that
// losing one secret leaves the other way in. Nothing is sent or stored here, so a failure leaves
// the account and the current session as they were.
QCoro::Task<AccountController::NewAccountKeys> AccountController::_newAccountKeys(QString code, QString email,
                                                                                  QString password)
{
    auto deriving = passwordKeys(email, password);
    const PasswordKeys credentials = co_await deriving;
    const QByteArray dataKey = SyncCrypto::randomKey();
    const QByteArray recoveryKey = SyncCrypto::randomKey();
    auto derivingRecovery = recoveryKeys(recoveryKey);
    const RecoveryKeys recovery = co_await derivingRecovery;
    auto sealing = SyncCrypto::encrypt(credentials.stretchedKey, dataKey);
    const QByteArray protectedDek = co_await sealing;
    auto sealingRecovery = SyncCrypto::encrypt(recovery.wrapKey, dataKey);
    const QByteArray protectedDekRecovery = co_await sealingRecovery;
    co_return NewAccountKeys{
        AccountKeys{
            .email = email,
            .authHash = base64(credentials.authHash),
            .kdfParamsJson = KdfParams{}.toJsonText(),
            .protectedDek = base64(protectedDek),
            .protectedDekRecovery = base64(protectedDekRecovery),
            .recoveryAuthHash = base64(recovery.authHash),
            .code = code,
        },
        dataKey,
        recoveryKey,
    };
}

QCoro::Task<void> AccountController::startEmailVerification(QString email)
{
    const auto self = shared_from_this();
    const auto api = m_api;
    auto sending = api->startEmailVerification(email);
    co_await sending;
}

QCoro::Task<QString> AccountController::signUp(QString code, QString email, QString password)
{
    const auto self = shared_from_this();
    const auto api = m_api;
    auto making = _newAccountKeys(code, email, password);
    const NewAccountKeys material = co_await making;
    auto registering = api->registerAccount(material.keys);
    const TokenPair tokens = co_await registering;
    auto persisting = _persist(email, tokens, material.dataKey);
    co_await persisting;
    // The recovery key is not stored by this flow, so this text is the caller's one chance to show
    // it to the user.
    co_return encodeRecoveryKey(material.recoveryKey);
}

QCoro::Task<void> AccountController::signIn(QString email, QString password)
{
    const auto self = shared_from_this();
    EventLog::log(u"account.signin"_s);
    const auto api = m_api;
    auto deriving = passwordKeys(email, password);
    const PasswordKeys keys = co_await deriving;
    auto loggingIn = api->login(email, base64(keys.authHash));
    const LoginResult login = co_await loggingIn;
    // The data key is opened before _persist() runs, so a key that does not open leaves any
    // earlier session untouched.
    auto opening = SyncCrypto::decrypt(fromBase64(login.protectedDek), keys.stretchedKey);
    const QByteArray dataKey = co_await opening;
    auto persisting = _persist(email, TokenPair{login.token, login.refreshToken, login.syncEpoch}, dataKey);
    co_await persisting;
}

QCoro::Task<void> AccountController::recover(QString email, QString newPassword, QString recoveryKeyText)
{
    const auto self = shared_from_this();
    const auto api = m_api;
    const QByteArray recoveryKey = decodeRecoveryKey(recoveryKeyText);
    auto deriving = recoveryKeys(recoveryKey);
    const RecoveryKeys recovery = co_await deriving;
    auto recovering = api->recover(email, base64(recovery.authHash));
    const RecoverResult recovered = co_await recovering;
    auto opening = SyncCrypto::decrypt(fromBase64(recovered.protectedDekRecovery), recovery.wrapKey);
    const QByteArray dataKey = co_await opening;
    auto derivingPassword = passwordKeys(email, newPassword);
    const PasswordKeys keys = co_await derivingPassword;
    // The data key itself does not change; it is only sealed again under the new password, so
    // whatever it encrypted stays readable. The request below uses the token from the recovery
    // answer, because freshToken() works on the session in memory, which is not this one yet.
    auto sealing = SyncCrypto::encrypt(keys.stretchedKey, dataKey);
    const QByteArray protectedDek = co_await sealing;
    // The password change answers the session that is kept: the recovery answer's own tokens
    // and epoch are left unused.
    auto changing = api->changePassword(recovered.token, base64(keys.authHash), base64(protectedDek));
    const TokenPair tokens = co_await changing;
    auto persisting = _persist(email, tokens, dataKey);
    co_await persisting;
}

QCoro::Task<QString> AccountController::resetAccount(QString code, QString email, QString password)
{
    const auto self = shared_from_this();
    const auto api = m_api;
    auto making = _newAccountKeys(code, email, password);
    const NewAccountKeys material = co_await making;
    auto resetting = api->resetAccount(material.keys);
    const TokenPair tokens = co_await resetting;
    auto opening = _preferences();
    const std::shared_ptr<Preferences> preferences = co_await opening;
    // Cleared before _persist() publishes the signed-in state, on which sync starts: watermarks
    // from before the reset do not fit synced data that starts over.
    SyncStore::clearWatermarks(*preferences);
    auto persisting = _persist(email, tokens, material.dataKey);
    co_await persisting;
    // The service dropped every backup with the old keys: back up everything again.
    try {
        // The new session is already stored, so errors from here on are dropped and the caller
        // still receives the recovery key. The inner handler lets the attachments be marked even
        // when the audio step fails.
        auto loading = ref().readFuture(noteRepositoryProvider);
        const std::shared_ptr<NoteRepository> repository = co_await loading;
        try {
            auto clearingAudio = repository->clearAllAudioBackups();
            co_await clearingAudio;
        } catch (...) {
        }
        auto clearingAttachments = repository->clearAllAttachmentBackups();
        co_await clearingAttachments;
    } catch (...) {
    }
    co_return encodeRecoveryKey(material.recoveryKey);
}

QCoro::Task<void> AccountController::changePassword(QString newPassword)
{
    const auto self = shared_from_this();
    const std::optional<QString> email = state().email;
    if (!email || !m_accessToken || !m_dataKey)
        throw AccountStateException::notSignedIn();
    // Copied before the first suspension, because a sign-out during the derivation would reset
    // m_dataKey.
    const QByteArray dataKey = *m_dataKey;
    const auto api = m_api;
    auto deriving = passwordKeys(*email, newPassword);
    const PasswordKeys keys = co_await deriving;
    auto sealing = SyncCrypto::encrypt(keys.stretchedKey, dataKey);
    const QByteArray protectedDek = co_await sealing;
    // Fetched after the derivation and just before use, so that the time spent deriving keys does
    // not eat into the token's remaining life.
    auto fetching = freshToken();
    const QString token = co_await fetching;
    auto changing = api->changePassword(token, base64(keys.authHash), base64(protectedDek));
    const TokenPair tokens = co_await changing;
    // Memory is set first because _writeSession() reads the tokens from there. The data key stays
    // the same, so its own record needs no rewriting.
    m_accessToken = tokens.token;
    m_refreshToken = tokens.refreshToken;
    auto writing = _writeSession(*email);
    co_await writing;
}

QCoro::Task<QString> AccountController::regenerateRecoveryKey()
{
    const auto self = shared_from_this();
    if (!m_accessToken || !m_dataKey)
        throw AccountStateException::notSignedIn();
    const QByteArray dataKey = *m_dataKey;
    const auto api = m_api;
    // Only the recovery key is new. It seals the existing data key, so the password, the session
    // and the stored records stay as they are.
    const QByteArray recoveryKey = SyncCrypto::randomKey();
    auto deriving = recoveryKeys(recoveryKey);
    const RecoveryKeys recovery = co_await deriving;
    auto sealing = SyncCrypto::encrypt(recovery.wrapKey, dataKey);
    const QByteArray protectedDekRecovery = co_await sealing;
    auto fetching = freshToken();
    const QString token = co_await fetching;
    auto updating = api->updateRecoveryKey(token, base64(recovery.authHash), base64(protectedDekRecovery));
    co_await updating;
    // Reached only after the update succeeded; a failure throws earlier, and the caller never
    // shows a key that the service did not take.
    co_return encodeRecoveryKey(recoveryKey);
}

QCoro::Task<void> AccountController::deleteAccount(QString password)
{
    const auto self = shared_from_this();
    EventLog::log(u"account.delete"_s);
    const std::optional<QString> email = state().email;
    if (!email)
        throw AccountStateException::notSignedIn();
    const auto api = m_api;
    auto deriving = passwordKeys(*email, password);
    const PasswordKeys keys = co_await deriving;
    auto opening = _preferences();
    const std::shared_ptr<Preferences> preferences = co_await opening;
    // Set after the derivation, so that a failure there leaves no flag behind, and before the
    // request, so that a crash after the service deleted the account still leads to the local wipe
    // at the next start.
    preferences->setBool(signOutPendingKey(), true);
    std::exception_ptr failure;
    try {
        auto fetching = freshToken();
        const QString token = co_await fetching;
        auto deleting = api->deleteAccount(token, base64(keys.authHash));
        co_await deleting;
    } catch (const SyncApiException &error) {
        // The session is no longer accepted: nothing more can be done with the account here.
        if (error.status() != 401)
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The account is kept, so the flag has to go: left in place, it would make the next start
        // wipe the device.
        preferences->remove(signOutPendingKey());
        std::rethrow_exception(failure);
    }
    auto completing = _completeSignOut();
    co_await completing;
}

QCoro::Task<void> AccountController::signOut()
{
    const auto self = shared_from_this();
    EventLog::log(u"account.signout"_s);
    auto opening = _preferences();
    const std::shared_ptr<Preferences> preferences = co_await opening;
    preferences->setBool(signOutPendingKey(), true);
    // _hydrate() fills m_refreshToken from the stored record before it calls this method to finish
    // an interrupted sign-out. With no token, or an empty one, there is nothing to send and only
    // the local wipe runs.
    if (m_refreshToken && !m_refreshToken->isEmpty()) {
        const auto api = m_api;
        try {
            auto sending = api->signOut(*m_refreshToken);
            co_await sending;
        } catch (const SyncApiException &) {
            // The device signs out whatever the service says.
        }
    }
    auto completing = _completeSignOut();
    co_await completing;
}

} // namespace orvane
