/*
 * Checks how background jobs hand results back to the window's thread. StartWorker runs a job
 * elsewhere and its reply comes back through the platform dispatcher, as do tasks given to
 * PostToPlatformThread. The dispatcher has to be started first; after it stops, queued and late
 * tasks are expected to be destroyed unrun, and StartWorker to refuse the job. The last test ends
 * a whole main window while a job is still running.
 */
#include "channels/native_channels.h"
#include "channels/platform_dispatcher.h"
#include "channels/worker.h"
#include "host_run.h"
#include "host_test_support.h"
#include "window/engine_window.h"

#include "support/sync_wait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <thread>

using namespace orvane;

namespace {

class HostStartupWorkers : public ::testing::Test
{
protected:
    void SetUp() override { StartPlatformDispatcher(); }
    void TearDown() override { StopPlatformDispatcher(); }
};

// Holds a count of the copies of itself that are alive, to see a task being destroyed.
struct Witness {
    // Copies share the token, so use_count() is one for the test's own Witness plus one for each
    // copy a task still holds.
    std::shared_ptr<int> token = std::make_shared<int>(0);
};

TEST_F(HostStartupWorkers, PostedTasksRunOnTheWindowThreadInOrder)
{
    // Needs no lock: the worker thread only posts the lambdas, and they change the list later on
    // the window thread.
    QStringList order;
    QThread *ranOn = nullptr;
    std::thread worker([&] {
        PostToPlatformThread([&] { order.append(QStringLiteral("first")); });
        PostToPlatformThread([&] {
            order.append(QStringLiteral("second"));
            ranOn = QThread::currentThread();
        });
    });
    // Both tasks are posted once this returns, and no event loop has run since, so the list must
    // still be empty.
    worker.join();
    EXPECT_TRUE(order.isEmpty()) << "tasks wait for the window thread's loop";
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST_F(HostStartupWorkers, TwoWorkersFinishingInReverseOrderAnswerTheirOwnCalls)
{
    // The first job ends only after the second call has been answered.
    std::promise<void> secondAnswered;
    // A std::future can only be moved; the shared form lets the job capture a copy.
    auto secondAnsweredFuture = secondAnswered.get_future().share();
    QStringList answers;
    std::optional<MethodResult> first;
    std::optional<MethodResult> second;

    MethodReply firstReply = [&](MethodResult r) {
        answers.append(QStringLiteral("first"));
        first = std::move(r);
    };
    MethodReply secondReply = [&](MethodResult r) {
        answers.append(QStringLiteral("second"));
        second = std::move(r);
        // Frees the first job only now, so the reverse order is forced rather than left to timing.
        // Both jobs must be able to run at once: on a single thread the first would block the
        // second until the wait below gave up.
        secondAnswered.set_value();
    };
    ASSERT_TRUE(StartWorker(firstReply, [secondAnsweredFuture] {
        secondAnsweredFuture.wait();
        return MethodResult::success(QStringLiteral("/audio/1.m4a"));
    }));
    ASSERT_TRUE(StartWorker(secondReply, [] { return MethodResult::success(QStringLiteral("/audio/2.m4a")); }));

    ASSERT_TRUE(test::waitUntil([&] { return first && second; }));
    EXPECT_EQ(answers, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    EXPECT_EQ(first->value.toString(), QStringLiteral("/audio/1.m4a"));
    EXPECT_EQ(second->value.toString(), QStringLiteral("/audio/2.m4a"));
}

TEST_F(HostStartupWorkers, ProgressPostedByAWorkerArrivesBeforeItsAnswer)
{
    QStringList events;
    MethodReply reply = [&](MethodResult r) { events.append(QStringLiteral("answer ") + r.value.toString()); };
    // The job itself never touches the list; only the posted tasks and the reply do. The captured
    // fraction points to a string literal, so it stays valid after the job has ended.
    ASSERT_TRUE(StartWorker(reply, [&events] {
        for (const char *fraction : {"0.5", "1"})
            PostToPlatformThread([&events, fraction] { events.append(QStringLiteral("progress ") + fraction); });
        return MethodResult::success(QStringLiteral("done"));
    }));
    ASSERT_TRUE(test::waitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (QStringList{QStringLiteral("progress 0.5"), QStringLiteral("progress 1"),
                                   QStringLiteral("answer done")}));
}

TEST_F(HostStartupWorkers, AJobThatThrowsAnswersAnError)
{
    std::optional<MethodResult> result;
    MethodReply reply = [&](MethodResult r) { result = std::move(r); };
    // The return type has to be written out, since a lambda that only throws would be deduced to
    // return void.
    ASSERT_TRUE(StartWorker(reply, []() -> MethodResult { throw std::runtime_error("disk gone"); }));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->kind, MethodResult::Kind::Error);
    // The exception's what() text becomes the message, under a fixed code.
    EXPECT_EQ(result->code, QStringLiteral("worker_failed"));
    EXPECT_EQ(result->message, QStringLiteral("disk gone"));
}

TEST_F(HostStartupWorkers, WithoutADispatcherTheCallerKeepsTheReplyForItsFallback)
{
    // TearDown stops the dispatcher again, so stopping has to bear a second call.
    StopPlatformDispatcher();
    std::optional<MethodResult> result;
    MethodReply reply = [&](MethodResult r) { result = std::move(r); };
    std::atomic<bool> jobRan = false;
    EXPECT_FALSE(StartWorker(reply, [&jobRan] {
        jobRan = true;
        return MethodResult::success();
    }));
    // A refused start must not have moved the reply away, or the caller could not answer the call
    // itself.
    ASSERT_TRUE(reply) << "the reply stays with the caller";
    reply(MethodResult::success(QStringLiteral("inline")));
    EXPECT_EQ(result->value.toString(), QStringLiteral("inline"));
    EXPECT_FALSE(jobRan);
}

TEST_F(HostStartupWorkers, TasksQueuedAtStopOrPostedAfterItNeverRun)
{
    bool ran = false;
    Witness queued;
    Witness late;
    // The Witness is captured by value, so its count falls back to 1 only when the queue has let
    // go of the task.
    PostToPlatformThread([&ran, queued] { ran = true; });
    StopPlatformDispatcher();
    std::thread worker([&ran, late] { PostToPlatformThread([&ran, late] { ran = true; }); });
    worker.join();
    // Gives a task wrongly left in the queue its chance to run before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(queued.token.use_count(), 1) << "the queued task was destroyed";
    EXPECT_EQ(late.token.use_count(), 1) << "the late task was destroyed";
}

class HostStartupTeardown : public test::PlacementStoreTest
{
};

TEST_F(HostStartupTeardown, AWorkerThatOutlivesTheMainWindowIsNeverAnswered)
{
    // Declared before the host, so it outlives the window that is given its raw pointer.
    const auto store = settings();
    auto host = OpenMainWindow(test::stubAppPath(), store.get());
    ASSERT_NE(host, nullptr);
    std::promise<void> release;
    auto released = release.get_future().share();
    // Atomic because the job sets it on its own thread while this one polls it.
    std::atomic<bool> finished = false;
    bool answered = false;
    MethodReply reply = [&answered](MethodResult) { answered = true; };
    ASSERT_TRUE(StartWorker(reply, [released, &finished] {
        released.wait();
        finished = true;
        return MethodResult::success();
    }));

    // The window goes first and the job is released after it, so the job is sure to end with
    // nobody left to answer.
    host.reset();
    release.set_value();
    // The flag is set just before the job returns, so its completion may still be on the way when
    // this wait ends.
    ASSERT_TRUE(test::waitUntil([&] { return finished.load(); }));
    // Give a stray completion every chance to arrive.
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

} // namespace
