/*
 * Tests method calls between the two ends of an in-process messenger pair, in both directions. A
 * call from the app side reaches the handler that the host registered under the same channel name,
 * and its reply becomes the task's value or a typed exception. Calls from the host reach a
 * coroutine handler on the app side, whose result or exception becomes a MethodResult.
 */
#include "platform/channels/method_channel.h"

#include "support/sync_wait.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::syncWait;

namespace {
const QString kChannel = QStringLiteral("app.orvane/test");
}

TEST(ChannelMethodChannel, ReturnsValueAnsweredAtOnceOrLater)
{
    LocalMessengerPair pair;
    pair.hostSide()->setHandler(kChannel, [](const QString &method, const QVariant &args, MethodReply reply) {
        if (method == QStringLiteral("now")) {
            reply(MethodResult::success(args.toMap().value(QStringLiteral("x"))));
            return;
        }
        // Answers after the handler has returned, so the caller's task must stay pending until the
        // timer fires. The reply is copied into the timer's function for that.
        QTimer::singleShot(10, [reply] { reply(MethodResult::success(QStringLiteral("later"))); });
    });
    MethodChannel channel(kChannel, pair.appSide());
    EXPECT_EQ(syncWait(channel.invokeMethod(QStringLiteral("now"), QVariantMap{{QStringLiteral("x"), 5}})).toInt(), 5);
    EXPECT_EQ(syncWait(channel.invokeMethod(QStringLiteral("wait"))).toString(), QStringLiteral("later"));
}

TEST(ChannelMethodChannel, ErrorsAndMissingHandlersThrowTyped)
{
    LocalMessengerPair pair;
    pair.hostSide()->setHandler(kChannel, [](const QString &method, const QVariant &, MethodReply reply) {
        if (method == QStringLiteral("encode"))
            reply(MethodResult::error(QStringLiteral("args"), QStringLiteral("pcmPath and outPath are required")));
        else
            reply(MethodResult::notImplemented());
    });
    MethodChannel channel(kChannel, pair.appSide());
    try {
        syncWait(channel.invokeMethod(QStringLiteral("encode")));
        FAIL() << "expected PlatformException";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("args"));
        EXPECT_EQ(e.message(), QStringLiteral("pcmPath and outPath are required"));
    }
    // Method names are matched exactly: "Encode" misses the "encode" branch, gets notImplemented
    // and so throws MissingPluginException.
    EXPECT_THROW(syncWait(channel.invokeMethod(QStringLiteral("Encode"))), MissingPluginException);
    // A channel without a handler and one without a messenger fail in the same way as an unknown
    // method.
    MethodChannel unhandled(QStringLiteral("app.orvane/recording"), pair.appSide());
    EXPECT_THROW(syncWait(unhandled.invokeMethod(QStringLiteral("start"))), MissingPluginException);
    MethodChannel noHost(kChannel, nullptr);
    EXPECT_THROW(syncWait(noHost.invokeMethod(QStringLiteral("start"))), MissingPluginException);
}

TEST(ChannelMethodChannel, HostCallsReachTheAppHandler)
{
    LocalMessengerPair pair;
    MethodChannel channel(kChannel, pair.appSide());
    QVariantList seen;
    channel.setMethodCallHandler([&](const QString &method, const QVariant &args) -> QCoro::Task<QVariant> {
        // Throwing this exception is how an app handler refuses a method; the host receives
        // NotImplemented instead of an error.
        if (method != QStringLiteral("progress"))
            throw MissingPluginException(kChannel, method);
        seen.append(args);
        co_return QVariant();
    });
    std::optional<MethodResult> progressReply, otherReply;
    pair.hostSide()->send(kChannel, QStringLiteral("progress"), QVariantMap{{QStringLiteral("job"), 7}},
                          [&](MethodResult r) { progressReply = r; });
    pair.hostSide()->send(kChannel, QStringLiteral("other"), {}, [&](MethodResult r) { otherReply = r; });
    // There is no wait before this line: the handler does not suspend, so both replies must have
    // come back inside send(). It also guards the dereferences below.
    ASSERT_TRUE(progressReply && otherReply);
    EXPECT_EQ(progressReply->kind, MethodResult::Kind::Success);
    EXPECT_EQ(otherReply->kind, MethodResult::Kind::NotImplemented);
    // The refused call threw before it could be appended, so just the progress arguments are here.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first().toMap().value(QStringLiteral("job")).toInt(), 7);
}
