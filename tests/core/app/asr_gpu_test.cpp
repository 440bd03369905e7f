/*
 * Tests the GPU settings of speech recognition against a fake host channel and an in-memory
 * preference store. The channel tests script the host's answer, run a service call to its end and
 * inspect the recorded calls, the parsed list or the environment. The flag tests drive providers
 * in a container of their own and need no host.
 */
#include "core/app/asr_gpu_flags.h"
#include "core/app/asr_gpu_service.h"

#include "host_channel_fixture.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/sync_wait.h"

#include <QVariantMap>

#include <stdexcept>

using namespace orvane;
using namespace orvane::test;

namespace {

class AsrGpuChannel : public HostChannelTest
{
protected:
    void TearDown() override
    {
        // Environment variables belong to the process, so values set by the fake host would leak
        // into later tests.
        qunsetenv("ORVANE_ASR_USE_GPU");
        qunsetenv("GGML_VK_VISIBLE_DEVICES");
        HostChannelTest::TearDown();
    }

    // Answers "configure" the way the host does: it sets the speech library's environment.
    void answerConfigureLikeTheHost()
    {
        handle(AsrGpuService::channelName(), [](const QString &, const QVariant &arguments) {
            const QVariantMap map = arguments.toMap();
            qputenv("ORVANE_ASR_USE_GPU", map.value(QStringLiteral("useGpu")).toBool() ? "1" : "0");
            // A missing device counts as -1, and a negative one removes the variable instead of
            // writing "-1" into it.
            const int device = map.value(QStringLiteral("device"), -1).toInt();
            if (device < 0)
                qunsetenv("GGML_VK_VISIBLE_DEVICES");
            else
                qputenv("GGML_VK_VISIBLE_DEVICES", QByteArray::number(device));
            return MethodResult::success();
        });
    }
};

QCoro::Task<Preferences *> readyStore(Preferences *store)
{
    co_return store;
}

// The co_return is never reached, but it makes this function a coroutine: the exception is stored
// in the task and surfaces when that is awaited, not at the call.
QCoro::Task<Preferences *> failingStore()
{
    throw std::runtime_error("preferences unavailable");
    co_return nullptr;
}

// Takes variants so that a test can give a field the wrong type, or leave it null to get the
// default.
QVariantMap gpuEntry(QVariant index, QVariant name, QVariant type)
{
    return {{QStringLiteral("index"), index}, {QStringLiteral("name"), name}, {QStringLiteral("type"), type}};
}

} // namespace

TEST_F(AsrGpuChannel, ConfigureWithoutADeviceSendsMinusOne)
{
    answerConfigureLikeTheHost();
    // Device 1 goes first so that the variable exists; the second call then proves that a missing
    // device removes it.
    syncWait(AsrGpuService::configure(1, true));
    EXPECT_EQ(qgetenv("GGML_VK_VISIBLE_DEVICES"), QByteArray("1"));
    EXPECT_EQ(qgetenv("ORVANE_ASR_USE_GPU"), QByteArray("1"));

    syncWait(AsrGpuService::configure(std::nullopt, false));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].method, QStringLiteral("configure"));
    EXPECT_EQ(calls[1].arguments,
              QVariant(QVariantMap{{QStringLiteral("useGpu"), false}, {QStringLiteral("device"), -1}}));
    EXPECT_FALSE(qEnvironmentVariableIsSet("GGML_VK_VISIBLE_DEVICES"));
    EXPECT_EQ(qgetenv("ORVANE_ASR_USE_GPU"), QByteArray("0"));
}

TEST_F(AsrGpuChannel, ConfigureFailuresAreIgnored)
{
    // The order matters, since nothing in the loop undoes a step: NoHandler has to run before
    // failWith installs a failing answer, and NoMessenger comes last because it takes the
    // messenger away.
    for (HostFailure failure : {HostFailure::NoHandler, HostFailure::ErrorAnswer, HostFailure::NoMessenger}) {
        SCOPED_TRACE(describe(failure));
        if (failure == HostFailure::NoMessenger)
            AppMessenger::set(nullptr);
        if (failure == HostFailure::ErrorAnswer)
            failWith(AsrGpuService::channelName());
        EXPECT_NO_THROW(syncWait(AsrGpuService::configure(0, true)));
    }
}

TEST_F(AsrGpuChannel, EnumerateFillsDefaultsAndSkipsEntriesThatAreNotMaps)
{
    // Five entries go in and three come out. The text and the number 7 are dropped, the empty map
    // becomes index 0, "GPU", "discrete", and the index 3.0 is accepted as 3.
    answerWith(AsrGpuService::channelName(),
               QVariantList{gpuEntry(2, QStringLiteral("AMD Radeon 780M"), QStringLiteral("integrated")),
                            QVariantMap{}, QStringLiteral("not a map"), 7,
                            gpuEntry(3.0, QStringLiteral("RTX 4060"), QVariant())});
    const QList<AsrGpu> gpus = syncWait(AsrGpuService::enumerate());
    const QList<AsrGpu> expected{
        {2, QStringLiteral("AMD Radeon 780M"), QStringLiteral("integrated")},
        {0, QStringLiteral("GPU"), QStringLiteral("discrete")},
        {3, QStringLiteral("RTX 4060"), QStringLiteral("discrete")},
    };
    EXPECT_EQ(gpus, expected);
    EXPECT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, QStringLiteral("enumerate"));
}

// A field of the wrong type spoils the whole list, unlike an entry that is not a map, which is
// skipped: the name 5 in the fourth case also loses the valid entry for "B".
TEST_F(AsrGpuChannel, AnyBadAnswerListsNoGpu)
{
    struct Case {
        const char *what;
        std::optional<QVariant> answer; // none: the host fails
    };
    const Case cases[] = {
        {"no answer", QVariant()},
        {"a map instead of a list", QVariant(gpuEntry(0, QStringLiteral("GPU"), QStringLiteral("discrete")))},
        {"an index as text", QVariant(QVariantList{gpuEntry(QStringLiteral("1"), QStringLiteral("A"), QVariant())})},
        {"a name as a number",
         QVariant(QVariantList{gpuEntry(1, 5, QVariant()), gpuEntry(2, QStringLiteral("B"), QVariant())})},
        {"an error answer", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.answer)
            answerWith(AsrGpuService::channelName(), *c.answer);
        else
            failWith(AsrGpuService::channelName());
        EXPECT_TRUE(syncWait(AsrGpuService::enumerate()).isEmpty());
    }
}

TEST_F(AsrGpuChannel, TheGpuListIsFetchedOnceAndHeld)
{
    answerWith(AsrGpuService::channelName(),
               QVariantList{gpuEntry(0, QStringLiteral("Arc A770"), QStringLiteral("discrete"))});
    ProviderContainer container;
    const QList<AsrGpu> first = syncWait(container.readFuture(asrGpusProvider));
    // The host now answers with an empty list, so a second fetch would show in the value as well
    // as in the call count.
    answerWith(AsrGpuService::channelName(), QVariantList{});
    QCoreApplication::processEvents();
    EXPECT_EQ(syncWait(container.readFuture(asrGpusProvider)), first);
    EXPECT_EQ(first.size(), 1);
    EXPECT_EQ(calls.size(), 1);
}

TEST(AsrGpuFlags, LockAndRestartFlagsOnlyEverTurnOn)
{
    ProviderContainer container;
    QList<bool> locked;
    auto subscription = container.listen(asrGpuLockedProvider, [&](bool value) { locked.append(value); });
    EXPECT_FALSE(container.read(asrGpuLockedProvider));
    container.notifier(asrGpuLockedProvider).markLocked();
    container.notifier(asrGpuLockedProvider).markLocked();
    EXPECT_TRUE(container.read(asrGpuLockedProvider));
    // One entry after two markLocked calls: listening does not report the initial false, and
    // setting true again notifies nobody.
    EXPECT_EQ(locked, QList<bool>{true});

    EXPECT_FALSE(container.read(asrGpuRestartPendingProvider));
    EXPECT_TRUE(container.notifier(asrGpuRestartPendingProvider).set());
    EXPECT_TRUE(container.read(asrGpuRestartPendingProvider));
}

TEST(AsrGpuFlags, TheHintIsRememberedInThePreferenceStore)
{
    InMemoryPreferences store;
    const AsrGpuHintController::PreferencesSource source = [&store] { return readyStore(&store); };
    ProviderContainer container({asrGpuHintProvider.overrideWith([source] {
        return std::make_shared<AsrGpuHintController>(source);
    })});
    auto &hint = container.notifier(asrGpuHintProvider);

    EXPECT_FALSE(container.read(asrGpuHintProvider));
    EXPECT_FALSE(syncWait(hint.wasShown()));
    // Marking turns the provider's state to true and writes the key to the store; the two effects
    // are checked separately.
    syncWait(hint.markShown());
    EXPECT_TRUE(container.read(asrGpuHintProvider));
    EXPECT_EQ(store.getBool(AsrGpuHintController::key()), true);
    EXPECT_TRUE(syncWait(hint.wasShown()));

    // A new run starts false and learns from the store that the hint was shown.
    AsrGpuHintController nextRun(source);
    EXPECT_TRUE(syncWait(nextRun.wasShown()));
}

TEST(AsrGpuFlags, AStoreThatCannotBeReadCountsAsShown)
{
    // Four ways to have no store: no source function, a source that yields null, a task that fails
    // when awaited, and a plain lambda that throws at the call, before a task exists.
    const AsrGpuHintController::PreferencesSource sources[] = {
        nullptr,
        [] { return readyStore(nullptr); },
        [] { return failingStore(); },
        []() -> QCoro::Task<Preferences *> { throw std::runtime_error("no support folder"); },
    };
    for (const auto &source : sources) {
        ProviderContainer container({asrGpuHintProvider.overrideWith([source] {
            return std::make_shared<AsrGpuHintController>(source);
        })});
        auto &hint = container.notifier(asrGpuHintProvider);
        EXPECT_TRUE(syncWait(hint.wasShown()));
        EXPECT_NO_THROW(syncWait(hint.markShown()));
        EXPECT_TRUE(container.read(asrGpuHintProvider));
    }
}
