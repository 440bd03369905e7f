// The account controller's access token: fresh on demand, refreshed once for all callers.

#include "core/sync/account_controller.h"

#include "core/sync/jwt_expiry.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "platform/async/shared_operation.h"
#include "platform/time/clock.h"

namespace orvane {

/// One refresh that every caller finding the token stale shares.
struct AccountController::RefreshFlight {
    std::shared_ptr<SharedOperation> operation = std::make_shared<SharedOperation>();
    /// The new access token once the refresh succeeded.
    QString token;
};

bool AccountController::_isExpiringSoon(const QString &token)
{
    const std::optional<qint64> expiry = jwtExpiry(token);
    if (!expiry)
        return true;
    // In microseconds, with the expiry capped so that the product cannot overflow.
    constexpr qint64 kMaxSeconds = std::numeric_limits<qint64>::max() / 1'000'000 - kRefreshLeadSeconds;
    if (*expiry >= kMaxSeconds)
        return false;
    const qint64 now = Clock::current().nowMicros();
    return now + kRefreshLeadSeconds * 1'000'000 > *expiry * 1'000'000;
}

QCoro::Task<QString> AccountController::freshToken()
{
    const auto self = shared_from_this();
    if (!m_accessToken)
        throw AccountStateException::notSignedIn();
    const QString current = *m_accessToken;
    if (!_isExpiringSoon(current))
        co_return current;
    try {
        auto refreshing = _refreshTokens();
        const QString fresh = co_await refreshing;
        co_return fresh;
    } catch (const SyncApiException &) {
        // Offline or refused for another reason than a dead session: the request that follows
        // decides with the token there is.
    }
    co_return current;
}

QCoro::Task<QString> AccountController::_refreshTokens()
{
    const auto self = shared_from_this();
    std::shared_ptr<RefreshFlight> flight = m_refresh;
    if (!flight) {
        flight = std::make_shared<RefreshFlight>();
        // Remembered before it runs: a refresh that fails at once forgets itself.
        m_refresh = flight;
        SharedOperation::run(flight->operation, _runRefresh(flight));
    }
    auto waiting = SharedOperation::wait(flight->operation);
    co_await waiting;
    // A copy: the flight's token is shared by every waiter.
    const QString token = flight->token;
    co_return token;
}

QCoro::Task<void> AccountController::_runRefresh(std::shared_ptr<RefreshFlight> flight)
{
    const auto self = shared_from_this();
    std::exception_ptr failure;
    try {
        auto performing = _performRefresh();
        flight->token = co_await performing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_refresh == flight)
        m_refresh.reset();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QString> AccountController::_performRefresh()
{
    const std::optional<QString> email = state().email;
    if (!m_refreshToken || m_refreshToken->isEmpty() || !email)
        throw AccountStateException::notSignedIn();
    const quint64 generation = m_sessionGeneration;
    const auto api = m_api;
    TokenPair tokens;
    bool rejected = false;
    try {
        auto refreshing = api->refresh(*m_refreshToken);
        tokens = co_await refreshing;
    } catch (const SyncApiException &error) {
        if (error.status() != 401)
            throw;
        rejected = true;
    }
    if (generation != m_sessionGeneration) {
        // Signed out, or signed in anew, while the refresh was out: its answer belongs to a
        // session that is gone.
        if (!m_accessToken)
            throw AccountStateException::notSignedIn();
        const QString current = *m_accessToken;
        co_return current;
    }
    if (rejected) {
        auto expiring = _expireSession();
        co_await expiring;
        throw AccountStateException::sessionExpired();
    }
    m_accessToken = tokens.token;
    m_refreshToken = tokens.refreshToken;
    auto writing = _writeSession(*email);
    co_await writing;
    co_return tokens.token;
}

} // namespace orvane
