#pragma once

// Helpers of the host channel tests: the channels registered on an in-process messenger pair, a
// call that waits for its answer, and children of this test binary that run one test in an
// environment of their own (a private session bus, a library path).

#include "channels/native_channels.h"

#include "platform/channels/binary_messenger.h"
#include "support/rerun_in_child.h"
#include "support/sync_wait.h"

#include <QProcessEnvironment>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace orvane::test {

/// Sends `method` on `channel` from the app's side and waits for the answer; nullopt when none
/// came within `timeout`.
inline std::optional<MethodResult> callHost(BinaryMessenger *appSide, const QString &channel, const QString &method,
                                            const QVariant &arguments = {},
                                            std::chrono::milliseconds timeout = std::chrono::seconds(30))
{
    auto result = std::make_shared<std::optional<MethodResult>>();
    appSide->send(channel, method, arguments, [result](MethodResult r) { *result = std::move(r); });
    waitUntil([&] { return result->has_value(); }, timeout);
    return *result;
}

/// The host channels registered on a messenger pair with a main window, shut down afterwards.
/// The messenger and the window are members, so that TearDown runs while they exist.
class HostChannelFixture : public ::testing::Test
{
protected:
    void SetUp() override { RegisterNativeChannels(messengers.hostSide(), &window); }
    void TearDown() override { ShutdownNativeChannels(); }

    /// Calls `method` on `channel` and waits for its answer.
    std::optional<MethodResult> call(const QString &channel, const QString &method, const QVariant &arguments = {})
    {
        return callHost(messengers.appSide(), channel, method, arguments);
    }

    LocalMessengerPair messengers;
    QWindow window;
};

/// The variable through which a test tells its child which part it runs.
inline constexpr char kChildVariable[] = "ORVANE_HOST_CHANNEL_CHILD";

/// True inside a child started for `mode`.
inline bool isChild(const char *mode)
{
    return qgetenv(kChildVariable) == mode;
}

/// Runs this test again in a child process with `env` plus the child variable set to `mode`,
/// inside its own D-Bus session when `privateBus`, and expects the child to run it and pass.
inline void expectChildPasses(const char *mode, QProcessEnvironment env, bool privateBus)
{
    env.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(mode));
    rerunInChild(std::move(env), privateBus ? ChildBus::privateSession : ChildBus::inherited);
}

} // namespace orvane::test
