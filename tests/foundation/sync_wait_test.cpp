/*
 * Drives syncWait() with small timer-based coroutines to check its three outcomes: a value, the
 * task's own exception, or SyncWaitTimeout. The timers need a running event loop, so syncWait()
 * has to turn it while it blocks. The fixture for temporary folders is checked here as well.
 */
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QCoroTimer>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace std::chrono_literals;
using orvane::test::syncWait;
using orvane::test::SyncWaitTimeout;

namespace {

QCoro::Task<int> answerLater(int value)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(5);
    auto fired = qCoro(timer).waitForTimeout();
    co_await fired;
    co_return value;
}

QCoro::Task<void> failLater()
{
    // Suspends once before throwing, so the exception comes from a resumed coroutine and not from
    // the initial call.
    co_await answerLater(0);
    throw std::invalid_argument("broken");
}

QCoro::Task<void> never()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(60000);
    auto fired = qCoro(timer).waitForTimeout();
    co_await fired;
}

} // namespace

TEST(FoundationSyncWait, ReturnsTheValueOfATaskThatWaits)
{
    EXPECT_EQ(syncWait(answerLater(42)), 42);
}

TEST(FoundationSyncWait, RethrowsTheTasksOwnException)
{
    EXPECT_THROW(syncWait(failLater()), std::invalid_argument);
}

TEST(FoundationSyncWait, GivesUpAfterTheTimeout)
{
    // The task's timer runs for 60 seconds, so the 20 ms limit is sure to pass first.
    EXPECT_THROW(syncWait(never(), 20ms), SyncWaitTimeout);
}

class FoundationTempDir : public orvane::test::TempDirTest
{
};

TEST_F(FoundationTempDir, GivesAFreshWritableFolder)
{
    EXPECT_TRUE(QFileInfo(dir()).isDir());
    EXPECT_TRUE(QFileInfo(dir()).isWritable());
    EXPECT_TRUE(path(QStringLiteral("a")).startsWith(dir()));
}
