/*
 * Registers the host's native channels on test messengers and checks the order they go in, how
 * calls are routed in both directions, and what remains after shutdown. One kind of messenger
 * records each installation and removal; the other is a connected pair, whose app side sends calls
 * to the channels registered on its host side. The registered state is not held by a test object:
 * it is read back through free functions such as NativeChannel and NativeMainWindow, so it would
 * carry over from one test to the next. The fixture therefore shuts the hub down after each test,
 * and a test must register before it looks anything up.
 */
#include "channels/host_channel.h"
#include "channels/native_channels.h"
#include "channels/platform_dispatcher.h"

#include "platform/channels/binary_messenger.h"
#include "support/sync_wait.h"

#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

using namespace orvane;

namespace {

// Compared as a whole list, so a channel that moves to another place fails the test just as a
// missing one does.
const QStringList kRegistrationOrder = {
    QStringLiteral("app.orvane/processing"), QStringLiteral("app.orvane/device_stats"),
    QStringLiteral("app.orvane/audio_encoder"), QStringLiteral("app.orvane/taskbar"),
    QStringLiteral("app.orvane/asr_gpu"), QStringLiteral("app.orvane/updater"),
    QStringLiteral("app.orvane/clipboard"), QStringLiteral("app.orvane/print"),
};

// Records what is installed on it, in order, so that a test sees registration and removal.
class RecordingMessenger final : public BinaryMessenger
{
public:
    void send(const QString &, const QString &, const QVariant &, MethodReply reply) override
    {
        // The reply may be empty, so it is checked before it is called.
        if (reply)
            reply(MethodResult::notImplemented());
    }
    void setHandler(const QString &channel, MethodHandler handler) override
    {
        // An empty handler means removal. The name then leaves `handlers` but stays in
        // `installed`, which is a log and not the current state.
        if (handler) {
            installed.append(channel);
            handlers.insert(channel, std::move(handler));
        } else {
            handlers.remove(channel);
        }
    }
    // A channel installed twice appears twice here, so equality with kRegistrationOrder also shows
    // that each one was installed once.
    QStringList installed;
    QHash<QString, MethodHandler> handlers;
};

// The reply writes to a local through a reference, so this works only for calls answered before
// send() returns. An empty optional means that no answer came in that time.
std::optional<MethodResult> call(BinaryMessenger *appSide, const QString &channel, const QString &method,
                                 const QVariant &arguments = {})
{
    std::optional<MethodResult> result;
    appSide->send(channel, method, arguments, [&result](MethodResult r) { result = std::move(r); });
    return result;
}

// The hub keeps the messenger it was given: the messengers and windows of a test are members, so
// that TearDown shuts the hub down while they still exist.
class HostStartupChannels : public ::testing::Test
{
protected:
    void TearDown() override { ShutdownNativeChannels(); }

    RecordingMessenger messenger;
    RecordingMessenger otherMessenger;
    LocalMessengerPair messengers;
    QWindow window;
};

TEST_F(HostStartupChannels, RegistersTheSevenChannelsThenPrintAndNotRecording)
{
    RegisterNativeChannels(&messenger, &window);

    EXPECT_EQ(messenger.installed, kRegistrationOrder);
    EXPECT_EQ(RegisteredNativeChannels(), kRegistrationOrder);
    EXPECT_FALSE(messenger.handlers.contains(QStringLiteral("app.orvane/recording")));
    EXPECT_EQ(NativeMainWindow(), &window);
    EXPECT_TRUE(HasPlatformDispatcher());
    for (const QString &name : kRegistrationOrder)
        EXPECT_NE(NativeChannel(name), nullptr) << name.toStdString();
    // Looking up a name that was not registered gives null and does not create a channel.
    EXPECT_EQ(NativeChannel(QStringLiteral("app.orvane/recording")), nullptr);
}

TEST_F(HostStartupChannels, UnknownOrDifferentlyCasedMethodsAreNotImplemented)
{
    RegisterNativeChannels(messengers.hostSide(), nullptr);
    // Near misses in case, a trailing space or an underscore, an empty name, and last a channel
    // that has no handler at all: the caller must get the same answer for each.
    const std::pair<const char *, const char *> calls[] = {
        {"app.orvane/audio_encoder", "Encode"},      {"app.orvane/audio_encoder", "encode "},
        {"app.orvane/device_stats", "READ"},         {"app.orvane/processing", "keepscreenon"},
        {"app.orvane/taskbar", "set_recording"},     {"app.orvane/asr_gpu", "Enumerate"},
        {"app.orvane/updater", ""},                  {"app.orvane/clipboard", "hasimage"},
        {"app.orvane/print", "PrintHtml"},           {"app.orvane/recording", "start"},
    };
    for (const auto &[channel, method] : calls) {
        SCOPED_TRACE(std::string(channel) + " " + method);
        // Arguments that are not a map must not change the routing.
        const auto result = call(messengers.appSide(), QString::fromUtf8(channel), QString::fromUtf8(method),
                                 QVariantList{1, 2});
        ASSERT_TRUE(result.has_value()) << "answered synchronously";
        EXPECT_EQ(result->kind, MethodResult::Kind::NotImplemented);
    }
}

TEST_F(HostStartupChannels, HostCallsReachTheAppOnTheSameChannel)
{
    RegisterNativeChannels(messengers.hostSide(), nullptr);
    QVariant received;
    messengers.appSide()->setHandler(QStringLiteral("app.orvane/audio_encoder"),
                                     [&received](const QString &method, const QVariant &arguments, MethodReply reply) {
                                         // Method and arguments go into one list, so a single
                                         // comparison covers both.
                                         received = QVariantList{method, arguments};
                                         reply(MethodResult::success());
                                     });
    const QVariantMap progress{{QStringLiteral("job"), 3}, {QStringLiteral("fraction"), 0.5}};
    NativeChannel(QStringLiteral("app.orvane/audio_encoder"))->invokeMethod(QStringLiteral("progress"), progress);
    EXPECT_EQ(received, QVariant(QVariantList{QStringLiteral("progress"), progress}));
}

TEST_F(HostStartupChannels, RegisteringAgainKeepsTheDispatcherAndTakesTheNewWindowAndMessenger)
{
    RegisterNativeChannels(&messenger, nullptr);
    bool ran = false;
    // Posted before the second registration and awaited after it: a dispatcher that was replaced
    // in between would take its queue with it, and `ran` would stay false.
    PostToPlatformThread([&ran] { ran = true; });

    RegisterNativeChannels(&otherMessenger, &window);

    // The old messenger must lose its handlers, or calls arriving there would still reach the
    // host.
    EXPECT_TRUE(messenger.handlers.isEmpty());
    EXPECT_EQ(otherMessenger.installed, kRegistrationOrder);
    EXPECT_EQ(NativeMainWindow(), &window);
    EXPECT_TRUE(test::waitUntil([&ran] { return ran; })) << "a task posted before stays queued";
}

TEST_F(HostStartupChannels, ShutdownRemovesEveryHandlerAndTheDispatcher)
{
    RegisterNativeChannels(&messenger, &window);

    ShutdownNativeChannels();

    EXPECT_TRUE(messenger.handlers.isEmpty());
    EXPECT_TRUE(RegisteredNativeChannels().isEmpty());
    EXPECT_EQ(NativeMainWindow(), nullptr);
    EXPECT_FALSE(HasPlatformDispatcher());
}

TEST_F(HostStartupChannels, MainWindowThatGoesAwayIsForgotten)
{
    auto shortLived = std::make_unique<QWindow>();
    RegisterNativeChannels(&messenger, shortLived.get());
    // The hub is not told that the window is gone, so it has to notice by itself and give null,
    // not a dangling pointer.
    shortLived.reset();
    EXPECT_EQ(NativeMainWindow(), nullptr);
}

} // namespace
