// The account controller's session: reading it at start, storing it, and ending it.

#include "core/sync/account_controller.h"

#include "core/app/event_log.h"
#include "core/app/os_version.h"
#include "core/app/preferences_provider.h"
#include "core/app/secure_store_provider.h"
#include "core/app/uncaught_errors.h"
#include "core/data/media_sweep.h"
#include "core/data/note_repository_provider.h"
#include "core/sync/account_service_url_provider.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_store.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/async/event_loop_turn.h"
#include "platform/async/shared_operation.h"
#include "platform/prefs/preferences.h"
#include "platform/secure/secure_store.h"
#include "platform/text/json.h"

namespace orvane {

using namespace Qt::Literals::StringLiterals;

// Restores, replaces and ends the signed-in session. build() starts one shared start-up read that
// hydrated() lets others wait for; it publishes signed in or signed out, or finishes an
// interrupted sign-out. _persist() puts a new session in place, _completeSignOut() removes it
// together with the library and media, and _expireSession() removes the session alone. They share
// the tokens and data key in memory, and raise m_sessionGeneration so that work begun for an
// earlier session can tell that it was overtaken.
QString feedbackPlatform()
{
    return u"linux "_s + operatingSystemVersion();
}

AccountState AccountController::build(Ref &ref)
{
    // Each build has its own client; the one of a build that is torn down is closed with it.
    auto api = std::make_shared<SyncApi>(ref.read(accountServiceUrlProvider));
    // The callback captures the local pointer and not m_api, which a later build may already have
    // replaced with its own client.
    ref.onDispose([api] { api->close(); });
    m_api = api;
    m_secure = ref.read(secureStoreProvider);
    m_hydration = std::make_shared<SharedOperation>();
    // The generation is passed by value as it stands now. The read compares it with the member
    // later to learn whether a session was stored or dropped in between.
    SharedOperation::run(m_hydration, _reportedHydrate(m_sessionGeneration));
    return AccountState::unknownState();
}

QCoro::Task<void> AccountController::hydrated()
{
    const auto self = shared_from_this();
    auto waiting = SharedOperation::wait(m_hydration);
    co_await waiting;
}

QCoro::Task<std::shared_ptr<Preferences>> AccountController::_preferences()
{
    auto opening = ref().readFuture(preferencesProvider);
    const std::shared_ptr<Preferences> preferences = co_await opening;
    co_return preferences;
}

QCoro::Task<void> AccountController::_reportedHydrate(quint64 generation)
{
    const auto self = shared_from_this();
    try {
        auto hydrating = _hydrate(generation);
        co_await hydrating;
    } catch (...) {
        // Nobody awaits the start-up read; its failure (an unreachable keyring) goes to the log.
        reportUncaughtError(std::current_exception());
        // Thrown on after logging, so that callers waiting in hydrated() get the failure as well.
        throw;
    }
}

QCoro::Task<void> AccountController::_hydrate(quint64 generation)
{
    // Never inside build: the state is published as unknown first, and the reads below may touch
    // other providers.
    auto turning = nextEventLoopTurn();
    co_await turning;
    auto opening = _preferences();
    const std::shared_ptr<Preferences> preferences = co_await opening;
    const auto secure = m_secure;

    // The flag is set before anything is deleted and removed as the last step of the wipe. Finding
    // it here means that an earlier run did not get to the end, so the local wipe is run again
    // from its beginning.
    if (preferences->getBool(signOutPendingKey()).value_or(false)) {
        EventLog::log(u"account.heal"_s, u"interrupted sign-out"_s);
        auto reading = secure->read(sessionKey());
        const std::optional<QString> text = co_await reading;
        const std::optional<StoredSession> session = text ? _parseSession(*text) : std::nullopt;
        // Without a readable session there is no refresh token to send to the service, so only the
        // local part is finished.
        if (!session) {
            auto completing = _completeSignOut();
            co_await completing;
            co_return;
        }
        // The service's sign-out is sent again: the last run may have stopped before it.
        m_refreshToken = session->refreshToken;
        auto signingOut = signOut();
        co_await signingOut;
        co_return;
    }

    auto readingSession = secure->read(sessionKey());
    const std::optional<QString> sessionText = co_await readingSession;
    auto readingKey = secure->read(dataKeyKey());
    const std::optional<QString> keyText = co_await readingKey;
    // An operation that stored or dropped a session meanwhile knows better than these records.
    if (generation != m_sessionGeneration)
        co_return;
    // A session needs both records. A run that stopped between the two writes or the two removals
    // can leave just one, and that counts as signed out.
    if (!sessionText || !keyText) {
        setState(AccountState::signedOutState());
        co_return;
    }
    const std::optional<StoredSession> session = _parseSession(*sessionText);
    const std::optional<QByteArray> dataKey = _parseDataKey(*keyText);
    if (!session || !dataKey) {
        // Unreadable records would otherwise keep the account unknown for good; the user signs in
        // again (the data key is recovered with the password).
        EventLog::log(u"account.session-unreadable"_s, u"stored sign-in records were unreadable and removed"_s);
        auto removing = _removeStoredSession();
        co_await removing;
        // Checked again because the removal suspends: a sign-in that ended meanwhile has published
        // its own state, which must stay.
        if (generation == m_sessionGeneration)
            setState(AccountState::signedOutState());
        co_return;
    }
    // No suspension lies between the generation check and these assignments, so the records still
    // belong to the current generation.
    m_accessToken = session->token;
    m_refreshToken = session->refreshToken;
    m_dataKey = dataKey;
    setState(AccountState::signedInState(session->email));
}

std::optional<AccountController::StoredSession> AccountController::_parseSession(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The last argument turns parse exceptions off: broken text gives a discarded value, which the
    // next check turns into none.
    const Json json = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto token = json.find("token");
    const auto email = json.find("email");
    const auto refreshToken = json.find("refreshToken");
    if (token == json.end() || !token->is_string() || email == json.end() || !email->is_string())
        return std::nullopt;
    StoredSession session{QString::fromStdString(token->get<std::string>()), {},
                          QString::fromStdString(email->get<std::string>())};
    // A missing or null refresh token is accepted and stays an empty string, for which signOut()
    // skips its request. A value of another type rejects the whole record.
    if (refreshToken != json.end() && !refreshToken->is_null()) {
        if (!refreshToken->is_string())
            return std::nullopt;
        session.refreshToken = QString::fromStdString(refreshToken->get<std::string>());
    }
    return session;
}

std::optional<QByteArray> AccountController::_parseDataKey(const QString &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Strict decoding refuses stray characters, and the size check then refuses a key of the wrong
    // length. A 32-byte key is 44 Base64 characters, padding included.
    if (!decoded || decoded.decoded.size() != 32)
        return std::nullopt;
    return decoded.decoded;
}

// Takes the tokens from memory, so callers must set m_accessToken and m_refreshToken first. An
// absent token is written as an empty string, which _parseSession() accepts.
QCoro::Task<void> AccountController::_writeSession(QString email)
{
    Json session = Json::object();
    session["token"] = m_accessToken.value_or(QString()).toStdString();
    session["refreshToken"] = m_refreshToken.value_or(QString()).toStdString();
    session["email"] = email.toStdString();
    auto writing = m_secure->write(sessionKey(), QString::fromStdString(session.dump()));
    co_await writing;
}

QCoro::Task<void> AccountController::_persist(QString email, TokenPair tokens, QByteArray dataKey)
{
    auto opening = _preferences();
    const std::shared_ptr<Preferences> preferences = co_await opening;
    SyncStore::adoptAccount(*preferences, email, tokens.syncEpoch);
    // Raised before the first write, so that a start-up read ending during the writes already
    // counts as out of date.
    ++m_sessionGeneration;
    m_accessToken = tokens.token;
    m_refreshToken = tokens.refreshToken;
    m_dataKey = dataKey;
    bool stored = false;
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and the clean-up has to wait for the store.
    std::exception_ptr failure;
    try {
        auto writingKey = m_secure->write(dataKeyKey(), QString::fromLatin1(dataKey.toBase64()));
        co_await writingKey;
        auto writingSession = _writeSession(email);
        co_await writingSession;
        stored = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stored) {
        // One record of the new session beside one of an earlier session would sign the next
        // start in with a data key that is not the account's: keep neither.
        try {
            // A failure of this clean-up is dropped, so that the caller gets the original write
            // error.
            auto removing = _removeStoredSession();
            co_await removing;
        } catch (...) {
        }
        ++m_sessionGeneration;
        _forgetSession();
        setState(AccountState::signedOutState());
        std::rethrow_exception(failure);
    }
    setState(AccountState::signedInState(email));
}

// The session record goes first. If the second removal fails, the data key left alone is read as
// signed out at the next start.
QCoro::Task<void> AccountController::_removeStoredSession()
{
    const auto secure = m_secure;
    auto removingSession = secure->remove(sessionKey());
    co_await removingSession;
    auto removingKey = secure->remove(dataKeyKey());
    co_await removingKey;
}

void AccountController::_forgetSession()
{
    m_accessToken.reset();
    m_refreshToken.reset();
    m_dataKey.reset();
}

// Expects the pending flag to be set already, as its callers ensure. The flag is removed only
// after the records, library and media are done, so an exception or a crash at an earlier step
// leaves it for the next start to find.
QCoro::Task<void> AccountController::_completeSignOut()
{
    const auto self = shared_from_this();
    auto opening = _preferences();
    const std::shared_ptr<Preferences> preferences = co_await opening;
    auto removing = _removeStoredSession();
    co_await removing;
    SyncStore::clearWatermarks(*preferences);
    ++m_sessionGeneration;
    _forgetSession();
    // Sync, the backups and settings sync stop on this change, before the library is reset.
    setState(AccountState::signedOutState());
    auto loading = ref().readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto resetting = repository->resetToDefaultState();
    co_await resetting;
    auto wiping = wipeMediaFiles();
    co_await wiping;
    preferences->remove(signOutPendingKey());
    refreshNotesRef(ref());
}

// Unlike _completeSignOut(), it keeps the sync watermarks and sets no pending flag, as there is no
// wipe to resume.
QCoro::Task<void> AccountController::_expireSession()
{
    EventLog::log(u"account.session-expired"_s);
    auto removing = _removeStoredSession();
    co_await removing;
    ++m_sessionGeneration;
    _forgetSession();
    setState(AccountState::signedOutState());
}

} // namespace orvane
