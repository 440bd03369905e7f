/*
 * Exercises the cloud fallback that lasts until the calendar month changes in UTC. The tests fix
 * the clock, then drive the controller through engage(), isActive() and consumeResetIfDue(). The
 * last two both clear an outdated fallback, so whichever runs first leaves nothing for the other.
 * Results are checked in the controller's state and, where a file backs the store, in that file,
 * which is reopened for each check. Two tests delay or break the opening of the store.
 */
#include "core/app/pro_cloud_controller.h"

#include "core/app/preferences_provider.h"
#include "platform/async/completion.h"
#include "platform/prefs/json_file_preferences.h"
#include "platform/time/fake_time.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

/// Microseconds of a UTC time, with a sub-millisecond part as a device clock has.
qint64 utcMicros(int year, int month, int day, int hour, int minute, int second = 0)
{
    // The millisecond count is scaled to microseconds, and 123 fills the three digits this leaves
    // at zero.
    const QDateTime at(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    return at.toMSecsSinceEpoch() * 1000 + 123;
}

QCoro::Task<std::shared_ptr<Preferences>> failToOpen(Ref &)
{
    throw std::runtime_error("no support folder");
    // Unreachable, yet needed: without a co_return this would be a plain function that throws at
    // the call, before a task exists.
    co_return std::shared_ptr<Preferences>();
}

// Holds the store back until `opened` is completed, so a test can act while the opening is
// pending. Both pointers are taken by value because the coroutine keeps its own parameters alive
// across the suspension.
QCoro::Task<std::shared_ptr<Preferences>> openWhenReleased(std::shared_ptr<Completion> opened,
                                                           std::shared_ptr<Preferences> store)
{
    auto waiting = Completion::wait(opened);
    co_await std::move(waiting);
    co_return store;
}

class ProCloudFallbacks : public TempDirTest
{
protected:
    /// A container over a preference file holding `flag` and `month` (each absent when none).
    std::unique_ptr<ProviderContainer> containerWith(std::optional<bool> flag, std::optional<QString> month)
    {
        // The table test calls this repeatedly on one path, so keys left by the previous row must
        // go first.
        QFile::remove(file());
        auto store = std::make_shared<JsonFilePreferences>(file());
        // Without a value no key is written, which keeps "absent" and "false" apart as separate
        // cases.
        if (flag)
            store->setBool(QString::fromUtf16(ProCloudKeys::localUntilReset), *flag);
        if (month)
            store->setString(QString::fromUtf16(ProCloudKeys::fallbackMonth), *month);
        return std::make_unique<ProviderContainer>(
            std::vector<Override>{preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(store))});
    }

    QString file() const { return path(u"preferences.json"_s); }
    /// The stored keys as the next run reads them.
    std::optional<bool> storedFlag() const
    {
        // A new store object for each call, so the answer comes from the file and not from what
        // the container's store holds in memory.
        return JsonFilePreferences(file()).getBool(QString::fromUtf16(ProCloudKeys::localUntilReset));
    }
    std::optional<QString> storedMonth() const
    {
        return JsonFilePreferences(file()).getString(QString::fromUtf16(ProCloudKeys::fallbackMonth));
    }
};

} // namespace

TEST_F(ProCloudFallbacks, EngagedInTheLastMinuteOfJanuaryEndsAtUtcMidnightWhileLocalTimeIsStillJanuary)
{
    // Five hours behind UTC: local time is 18:59 on 31 January.
    ScopedFakeTime time(utcMicros(2027, 1, 31, 23, 59), -5 * 3600);
    auto container = containerWith(std::nullopt, std::nullopt);
    auto &fallback = container->notifier(proCloudProvider);
    EXPECT_EQ(ProCloudController::currentMonth(), u"2027-01"_s);

    syncWait(fallback.engage());
    EXPECT_EQ(fallback.state().month, u"2027-01"_s);
    EXPECT_TRUE(syncWait(fallback.isActive()));
    EXPECT_EQ(storedFlag(), true);
    EXPECT_EQ(storedMonth(), u"2027-01"_s);

    // 23:59:00 plus 90 seconds is 00:00:30 in the new UTC month. A month taken from local time
    // would still be 2027-01 and keep the fallback active, so this step tells the two clocks
    // apart.
    time.advance(90s); // 1 February 00:00:30 UTC, 19:00:30 on 31 January locally
    // isActive() is more than a query: on finding an old month it empties the state, stores false
    // for the flag and removes the month.
    EXPECT_FALSE(syncWait(fallback.isActive()));
    EXPECT_EQ(fallback.state().month, std::nullopt);
    EXPECT_EQ(storedFlag(), false);
    EXPECT_EQ(storedMonth(), std::nullopt);
    EXPECT_FALSE(syncWait(fallback.consumeResetIfDue())) << "already cleared by the check";
}

TEST_F(ProCloudFallbacks, EveryChangeOfMonthEndsTheFallbackAndIsReportedOnce)
{
    ScopedFakeTime time(utcMicros(2027, 2, 10, 12, 0));
    struct Row {
        const char *what;
        std::optional<bool> flag;
        std::optional<QString> month;
        bool active;
        bool due; // the fallback is cleared and reported
    };
    // With the flag set, only a month equal to 2027-02 keeps the fallback active; an earlier,
    // later or missing month makes it due. Without the flag nothing is due, whatever month is
    // stored.
    const Row rows[] = {
        {"this month", true, u"2027-02"_s, true, false},
        {"last month", true, u"2027-01"_s, false, true},
        {"a later month (clock set back)", true, u"2027-03"_s, false, true},
        {"a flag without a month", true, std::nullopt, false, true},
        {"an old month without the flag", false, u"2026-12"_s, false, false},
        {"nothing stored", std::nullopt, std::nullopt, false, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const bool cleared = row.due;
        // "last month" goes from true and 2027-01 to false and no month, while "an old month
        // without the flag" keeps false and 2026-12 untouched.
        const std::optional<bool> flagAfter = cleared ? std::optional<bool>(false) : row.flag;
        const std::optional<QString> monthAfter = cleared ? std::nullopt : row.month;

        auto checking = containerWith(row.flag, row.month);
        EXPECT_EQ(syncWait(checking->notifier(proCloudProvider).isActive()), row.active);
        EXPECT_EQ(storedFlag(), flagAfter);
        EXPECT_EQ(storedMonth(), monthAfter);

        // The check above has already cleared the due rows, so the file is rebuilt to let
        // consumeResetIfDue() meet the same starting values.
        auto consuming = containerWith(row.flag, row.month);
        auto &fallback = consuming->notifier(proCloudProvider);
        EXPECT_EQ(syncWait(fallback.consumeResetIfDue()), row.due);
        EXPECT_EQ(storedFlag(), flagAfter);
        EXPECT_EQ(storedMonth(), monthAfter);
        EXPECT_FALSE(syncWait(fallback.consumeResetIfDue()));
    }
}

TEST_F(ProCloudFallbacks, TheStoredMonthIsLoadedAndAnEngageDuringThatReadWins)
{
    ScopedFakeTime time(utcMicros(2027, 2, 10, 12, 0));
    auto stored = containerWith(true, u"2027-01"_s);
    stored->read(proCloudProvider);
    // The month is absent until the asynchronous load is applied, hence the polling.
    ASSERT_TRUE(waitUntil([&] { return stored->read(proCloudProvider).month.has_value(); }));
    EXPECT_EQ(stored->read(proCloudProvider).month, u"2027-01"_s);

    auto opened = std::make_shared<Completion>();
    auto store = std::make_shared<JsonFilePreferences>(file());
    ProviderContainer slow({preferencesProvider.overrideWith(
        [opened, store](Ref &) { return openWhenReleased(opened, std::shared_ptr<Preferences>(store)); })});
    auto &fallback = slow.notifier(proCloudProvider);
    // Engaged while the store is still closed. The file was seeded with 2027-01, and once the
    // store opens that older month must not replace the new choice.
    auto engaging = fallback.engage();
    opened->complete();
    syncWait(std::move(engaging));
    // Gives a load that is still pending its chance to overwrite the state before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(fallback.state().month, u"2027-02"_s);
    EXPECT_EQ(storedMonth(), u"2027-02"_s);
}

TEST_F(ProCloudFallbacks, AStoreThatCannotBeReadIsNoFallbackAndWritesAreDropped)
{
    ScopedFakeTime time(utcMicros(2027, 2, 10, 12, 0));
    ProviderContainer broken({preferencesProvider.overrideWith(&failToOpen)});
    auto &fallback = broken.notifier(proCloudProvider);
    EXPECT_FALSE(syncWait(fallback.isActive()));
    EXPECT_FALSE(syncWait(fallback.consumeResetIfDue()));
    EXPECT_NO_THROW(syncWait(fallback.engage()));
    EXPECT_EQ(fallback.state().month, u"2027-02"_s) << "the choice holds for this run";
}
