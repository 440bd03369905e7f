/*
 * Drives asynchronous providers through loads that finish on command. A provider's body waits on a
 * task from Gates, so its load stays open until the test opens or fails that gate by index,
 * counted from 0 in the order of the builds. Reads, listeners and futures from the container then
 * show which result won. Opening a gate resumes the waiting load inside the call, so listeners
 * have been told by the next line.
 */
#include "platform/state/provider_container.h"

#include "support/sync_wait.h"
#include "gates.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// Invalidated values that have a listener are rebuilt from the event loop, so a test without a
// running loop has to turn it by hand.
void drainEvents()
{
    QCoreApplication::processEvents();
}

class Offline : public std::runtime_error
{
public:
    Offline()
        : std::runtime_error("offline")
    {
    }
};

} // namespace

TEST(StateFuture, LoadingThenDataThenReloadKeepingDataThenError)
{
    Gates<int> gates;
    const auto answer = FutureProvider<int>(u"answer"_s, [&](Ref &) { return gates.next(); });
    ProviderContainer container;
    std::vector<AsyncValue<int>> seen;
    // watch() reports the current state at once, which is why one loading entry is there before a
    // gate opens.
    auto subscription = container.watch(answer, [&](const AsyncValue<int> &value) { seen.push_back(value); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].isLoading());
    EXPECT_FALSE(seen[0].hasValue());

    gates.open(0, 42);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].isLoading());
    EXPECT_EQ(seen[1].value(), 42);
    EXPECT_EQ(syncWait(container.readFuture(answer)), 42);

    container.invalidate(answer);
    drainEvents();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[2].isLoading());
    EXPECT_EQ(seen[2].value(), 42);

    // Taken while gate 1 is closed, so the failure has to reach a future that was already handed
    // out as well as the listener.
    auto pending = container.readFuture(answer);
    gates.fail(1, std::make_exception_ptr(Offline()));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[3].isLoading());
    EXPECT_TRUE(seen[3].hasError());
    EXPECT_FALSE(seen[3].hasValue());
    EXPECT_THROW(seen[3].requireValue(), Offline);
    EXPECT_THROW(syncWait(std::move(pending)), Offline);
}

TEST(StateFuture, LoadThatFinishesAfterANewerOneStartedIsDropped)
{
    Gates<int> gates;
    const auto answer = FutureProvider<int>(u"answer"_s, [&](Ref &) { return gates.next(); });
    ProviderContainer container;
    std::vector<int> data;
    auto subscription = container.listen(answer, [&](const AsyncValue<int> &value) {
        if (!value.isLoading())
            data.push_back(value.value());
    });
    container.invalidate(answer);
    // The read starts the second load without an event loop turn, so both gates are pending
    // together.
    EXPECT_TRUE(container.read(answer).isLoading());
    ASSERT_EQ(gates.count(), 2u);

    // The newer load ends first with 2; the older one's 1 then has to change neither the state nor
    // the list.
    gates.open(1, 2);
    gates.open(0, 1);
    EXPECT_EQ(container.read(answer).value(), 2);
    EXPECT_EQ(data, std::vector<int>({2}));
}

TEST(StateFuture, WatchFutureWaitsForTheDependencyAndFollowsItsInvalidation)
{
    Gates<QString> gates;
    int titleBuilds = 0;
    const auto database = FutureProvider<QString>(u"database"_s, [&](Ref &) { return gates.next(); });
    const auto title = FutureProviderFamily<QString, qint64>(
        u"title"_s, [&](Ref &ref, const qint64 &id) -> QCoro::Task<QString> {
            ++titleBuilds;
            // watchFuture() also records the dependency, so invalidating database alone makes
            // title(7) build again.
            const QString db = co_await ref.watchFuture(database);
            co_return u"%1/%2"_s.arg(db).arg(id);
        });
    ProviderContainer container;
    auto first = container.readFuture(title(7));
    gates.open(0, u"db1"_s);
    EXPECT_EQ(syncWait(std::move(first)), u"db1/7"_s);

    container.invalidate(database);
    auto second = container.readFuture(title(7));
    gates.open(1, u"db2"_s);
    EXPECT_EQ(syncWait(std::move(second)), u"db2/7"_s);
    EXPECT_EQ(titleBuilds, 2);
}

TEST(StateFuture, ValueOverrideIsDataFromTheFirstRead)
{
    const auto answer = FutureProvider<int>(u"answer"_s, [](Ref &) -> QCoro::Task<int> {
        // There is no co_await or co_return here, so this is a plain function that throws when
        // called, not a coroutine that would store the exception in its task.
        throw std::logic_error("the real body must not run");
    });
    ProviderContainer container({answer.overrideWithValue(7)});
    const auto value = container.read(answer);
    EXPECT_FALSE(value.isLoading());
    EXPECT_EQ(value.value(), 7);
}

namespace {

class Profile : public AsyncNotifier<QString>
{
public:
    explicit Profile(Gates<QString> &gates)
        : m_gates(gates)
    {
    }
    QCoro::Task<QString> build(Ref &) override { return m_gates.next(); }
    void rename(const QString &name) { setState(AsyncValue<QString>::data(name)); }

private:
    // Held by reference, so the gates must outlive the notifier.
    Gates<QString> &m_gates;
};

} // namespace

TEST(StateFuture, AsyncNotifierStateSetWhileLoadingWinsOverTheLoad)
{
    Gates<QString> gates;
    const auto profile = AsyncNotifierProvider<Profile>(u"profile"_s, [&] { return std::make_shared<Profile>(gates); });
    ProviderContainer container;
    EXPECT_TRUE(container.read(profile).isLoading());
    auto waiting = container.readFuture(profile);

    container.notifier(profile).rename(u"Ada"_s);
    EXPECT_EQ(syncWait(std::move(waiting)), u"Ada"_s);
    gates.open(0, u"stored"_s);
    EXPECT_EQ(container.read(profile).value(), u"Ada"_s);

    // Invalidation gives up the name that was set: build() runs again and takes gate 1.
    container.invalidate(profile);
    auto reloaded = container.readFuture(profile);
    gates.open(1, u"stored"_s);
    EXPECT_EQ(syncWait(std::move(reloaded)), u"stored"_s);
}

TEST(StateDispose, WhatALoadOpensAfterItsBuildWasInvalidatedIsReleasedAtOnce)
{
    Gates<int> gates;
    QStringList log;
    const auto database = FutureProvider<int>(u"database"_s, [&](Ref &ref) -> QCoro::Task<int> {
        const int handle = co_await gates.next();
        // Reached only once the gate opens, by which time the build may be out of date or its
        // container gone; the callback then runs without waiting for a later disposal.
        ref.onDispose([&log, handle] { log << u"close %1"_s.arg(handle); });
        co_return handle;
    });
    {
        ProviderContainer container;
        container.read(database);
        container.invalidate(database);
        gates.open(0, 1);
        EXPECT_EQ(log, QStringList({u"close 1"_s}));

        container.read(database);
    }
    // The container went away while the second load ran.
    gates.open(1, 2);
    EXPECT_EQ(log, QStringList({u"close 1"_s, u"close 2"_s}));
}
