/*
 * Keeps a month-long fallback in two places: the published state and two preference keys. Writes
 * go through _persist, which publishes first and stores afterwards, so the state changes even when
 * the store is out of reach. isActive and consumeResetIfDue decide from a fresh read of the store
 * instead of the state, and both clear a fallback whose month differs from the current one. Store
 * failures arrive as a null pointer or an empty result, which the callers treat as no fallback.
 */
#include "core/app/pro_cloud_controller.h"

#include "core/app/preferences_provider.h"
#include "platform/prefs/preferences.h"
#include "platform/time/clock.h"

#include <QDate>
#include <QDateTime>

namespace orvane {

namespace {

QString activeKey()
{
    return QString::fromUtf16(ProCloudKeys::localUntilReset);
}

QString monthKey()
{
    return QString::fromUtf16(ProCloudKeys::fallbackMonth);
}

} // namespace

ProCloudFallback ProCloudController::build(Ref &)
{
    auto loading = _load();
    return {};
}

QString ProCloudController::currentMonth()
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::current().nowMillis(), Qt::UTC).date();
    // The month is padded to two digits in base 10, so January 2027 gives "2027-01". Stored months
    // are compared as whole text, so a change of this format would make an engaged fallback look
    // expired.
    return QStringLiteral("%1-%2").arg(today.year()).arg(today.month(), 2, 10, QLatin1Char('0'));
}

QCoro::Task<void> ProCloudController::engage()
{
    // Holds the controller through the suspension, since the coroutine still uses its members
    // afterwards.
    const auto self = shared_from_this();
    auto persisting = _persist(true, currentMonth());
    co_await std::move(persisting);
}

QCoro::Task<bool> ProCloudController::isActive()
{
    const auto self = shared_from_this();
    auto opening = store();
    const auto preferences = co_await std::move(opening);
    const std::optional<Stored> stored = read(preferences.get());
    if (!stored || !stored->active)
        co_return false;
    // With "2027-01" stored, a check in January publishes it and answers true; one in February, or
    // in December after the clock was set back, goes on to clear it.
    if (stored->month == currentMonth()) {
        setState({stored->month});
        co_return true;
    }
    auto clearing = _persist(false, std::nullopt);
    co_await std::move(clearing);
    co_return false;
}

QCoro::Task<bool> ProCloudController::consumeResetIfDue()
{
    const auto self = shared_from_this();
    auto opening = store();
    const auto preferences = co_await std::move(opening);
    const std::optional<Stored> stored = read(preferences.get());
    // A fallback still in its own month is left untouched here, so this can be asked repeatedly
    // before the month changes.
    if (!stored || !stored->active || stored->month == currentMonth())
        co_return false;
    auto clearing = _persist(false, std::nullopt);
    co_await std::move(clearing);
    co_return true;
}

QCoro::Task<void> ProCloudController::_load()
{
    const auto self = shared_from_this();
    const quint64 persistedBefore = m_persisted;
    auto opening = store();
    const auto preferences = co_await std::move(opening);
    // A count that moved during the wait means _persist has already published something newer than
    // this read.
    if (!preferences || m_persisted != persistedBefore)
        co_return;
    try {
        setState({preferences->getString(monthKey())});
    } catch (...) {
        // An unreadable month leaves no fallback in the state; isActive reads the store anyway.
    }
}

QCoro::Task<void> ProCloudController::_persist(bool active, std::optional<QString> month)
{
    const auto self = shared_from_this();
    // Counted before the first suspension, so a load that is still waiting sees the change when it
    // resumes.
    ++m_persisted;
    setState({month});
    auto opening = store();
    const auto preferences = co_await std::move(opening);
    if (!preferences)
        co_return;
    try {
        preferences->setBool(activeKey(), active);
        if (month)
            preferences->setString(monthKey(), *month);
        else
            preferences->remove(monthKey());
    } catch (...) {
        // The state holds for this run; the stored fallback stays as it was.
    }
}

QCoro::Task<std::shared_ptr<Preferences>> ProCloudController::store()
{
    try {
        // ref() throws once the provider is gone; the store is then out of reach like a failed one.
        auto opening = ref().readFuture(preferencesProvider);
        auto preferences = co_await std::move(opening);
        co_return preferences;
    } catch (...) {
        co_return std::shared_ptr<Preferences>();
    }
}

std::optional<ProCloudController::Stored> ProCloudController::read(const Preferences *store)
{
    if (!store)
        return std::nullopt;
    try {
        return Stored{store->getBool(activeKey()).value_or(false), store->getString(monthKey())};
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace orvane
