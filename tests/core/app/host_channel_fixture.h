#pragma once

// Stands in for the host: an in-process messenger pair whose app side is the app messenger, with
// host-side handlers that record each call and answer it as the test says.

#include "core/app/recording_service.h"
#include "platform/channels/app_messenger.h"
#include "platform/channels/binary_messenger.h"
#include "support/sync_wait.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace orvane::test {

/// One call the app made to the host.
struct HostCall {
    QString channel;
    QString method;
    QVariant arguments;
};

class HostChannelTest : public ::testing::Test
{
protected:
    using Answer = std::function<MethodResult(const QString &method, const QVariant &arguments)>;

    void SetUp() override { installHost(); }
    void TearDown() override
    {
        RecordingService::resetForTesting();
        AppMessenger::set(nullptr);
    }

    /// Makes the stand-in host the app's messenger (SetUp does; AppMessenger::set(nullptr) takes
    /// the host away).
    void installHost() { AppMessenger::set(m_pair.appSide()); }

    /// Answers every call on `channel` with `answer`, recording it in calls.
    void handle(const QString &channel, Answer answer)
    {
        m_pair.hostSide()->setHandler(channel, [this, channel, answer](const QString &method, const QVariant &arguments,
                                                                       MethodReply reply) {
            calls.append({channel, method, arguments});
            reply(answer(method, arguments));
        });
    }
    /// Answers every call on `channel` with `value`.
    void answerWith(const QString &channel, QVariant value)
    {
        handle(channel, [value](const QString &, const QVariant &) { return MethodResult::success(value); });
    }
    /// Answers every call on `channel` with an error.
    void failWith(const QString &channel)
    {
        handle(channel, [](const QString &, const QVariant &) {
            return MethodResult::error(QStringLiteral("failed"), QStringLiteral("host failure"));
        });
    }

    /// Sends a call from the host to the app and returns the app's answer, or none when it never
    /// answered.
    std::optional<MethodResult> sendToApp(const QString &channel, const QString &method, const QVariant &arguments)
    {
        auto result = std::make_shared<std::optional<MethodResult>>();
        m_pair.hostSide()->send(channel, method, arguments, [result](MethodResult r) { *result = std::move(r); });
        waitUntil([&] { return result->has_value(); }, std::chrono::seconds(2));
        return *result;
    }

    /// The calls the app made, in order.
    QList<HostCall> calls;

private:
    LocalMessengerPair m_pair;
};

/// The ways a host can fail a best-effort call, for tables of cases.
enum class HostFailure { NoMessenger, NoHandler, ErrorAnswer };

inline const char *describe(HostFailure failure)
{
    switch (failure) {
    case HostFailure::NoMessenger:
        return "no host at all";
    case HostFailure::NoHandler:
        return "no handler";
    case HostFailure::ErrorAnswer:
        return "an error answer";
    }
    return "";
}

} // namespace orvane::test
