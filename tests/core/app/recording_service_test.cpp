/*
 * Tests both directions of the recording channel. Outgoing, start(), update() and stop() are
 * compared with the calls the host receives, and their handling of a failing host is checked.
 * Incoming, messages sent as the host would send them must reach the static hooks onAction and
 * onOpenCapture, or be answered without effect or with an error. Incoming messages need the
 * handler, which ensureHandler() or start() installs once a messenger exists.
 */
#include "core/app/recording_service.h"

#include "host_channel_fixture.h"
#include "platform/channels/platform_exception.h"
#include "support/sync_wait.h"

#include <QStringList>
#include <QVariantMap>

using namespace orvane;
using namespace orvane::test;

namespace {

class RecordingServiceChannel : public HostChannelTest
{
protected:
    QString channel() const { return RecordingService::channelName(); }
};

// Takes a QVariant and not a string, so that tests can also build a map whose action has the wrong
// type.
QVariant actionArgs(QVariant action)
{
    return QVariantMap{{QStringLiteral("action"), std::move(action)}};
}

} // namespace

TEST_F(RecordingServiceChannel, StartUpdateAndStopSendTheRecordingState)
{
    answerWith(channel(), {});
    syncWait(RecordingService::start());
    syncWait(RecordingService::update(1234, true));
    syncWait(RecordingService::stop());

    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].method, QStringLiteral("start"));
    EXPECT_EQ(calls[0].arguments,
              QVariant(QVariantMap{{QStringLiteral("paused"), false}, {QStringLiteral("elapsedMs"), 0}}));
    EXPECT_EQ(calls[1].method, QStringLiteral("update"));
    // The elapsed time is the first parameter of update() and the paused flag the second; start()
    // sends the fixed pair 0 and false.
    EXPECT_EQ(calls[1].arguments,
              QVariant(QVariantMap{{QStringLiteral("paused"), true}, {QStringLiteral("elapsedMs"), 1234}}));
    EXPECT_EQ(calls[2].method, QStringLiteral("stop"));
    EXPECT_TRUE(calls[2].arguments.isNull());
}

TEST_F(RecordingServiceChannel, StartIgnoresOnlyAMissingHandler)
{
    // The desktop host keeps no recording state: start still installs the action handler.
    EXPECT_NO_THROW(syncWait(RecordingService::start()));
    EXPECT_TRUE(RecordingService::handlerInstalled());

    failWith(channel());
    // A plain try block, because the error code is checked too; ADD_FAILURE covers the case where
    // nothing is thrown.
    try {
        syncWait(RecordingService::start());
        ADD_FAILURE() << "a failing host must fail start";
    } catch (const PlatformException &e) {
        EXPECT_EQ(e.code(), QStringLiteral("failed"));
    }
    // The host still answers with an error here. Unlike start(), these two swallow it.
    EXPECT_NO_THROW(syncWait(RecordingService::update(10, false)));
    EXPECT_NO_THROW(syncWait(RecordingService::stop()));

    AppMessenger::set(nullptr);
    EXPECT_NO_THROW(syncWait(RecordingService::start()));
}

TEST_F(RecordingServiceChannel, IncomingActionsReachTheirHooks)
{
    RecordingService::ensureHandler();
    QStringList actions;
    int opened = 0;

    struct Case {
        const char *what;
        QString method;
        QVariant arguments;
        bool withHooks;
        QStringList expectActions;
        int expectOpened;
    };
    // "open" goes to onOpenCapture alone, and "pause" to onAction. Missing hooks, null arguments,
    // a map without an action and an unknown method are all quiet cases: no hook runs and the
    // answer is still a success.
    const QList<Case> cases{
        {"pause reaches the capture", QStringLiteral("action"), actionArgs(QStringLiteral("pause")), true,
         {QStringLiteral("pause")}, 0},
        {"open reaches the root", QStringLiteral("action"), actionArgs(QStringLiteral("open")), true, {}, 1},
        {"open without a root hook", QStringLiteral("action"), actionArgs(QStringLiteral("open")), false, {}, 0},
        {"pause without a capture", QStringLiteral("action"), actionArgs(QStringLiteral("pause")), false, {}, 0},
        {"no arguments", QStringLiteral("action"), QVariant(), true, {}, 0},
        {"no action in the map", QStringLiteral("action"), QVariantMap{}, true, {}, 0},
        {"another method", QStringLiteral("tick"), actionArgs(QStringLiteral("pause")), true, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        actions.clear();
        opened = 0;
        // The hooks are static and outlive a row, so those of the previous row are removed before
        // the cases without hooks are tried.
        RecordingService::onAction = nullptr;
        RecordingService::onOpenCapture = nullptr;
        if (c.withHooks) {
            RecordingService::onAction = [&](const QString &action) { actions.append(action); };
            RecordingService::onOpenCapture = [&] { ++opened; };
        }
        const auto answer = sendToApp(channel(), c.method, c.arguments);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->kind, MethodResult::Kind::Success);
        EXPECT_TRUE(answer->value.isNull());
        EXPECT_EQ(actions, c.expectActions);
        EXPECT_EQ(opened, c.expectOpened);
    }
}

TEST_F(RecordingServiceChannel, MalformedActionsAreAnsweredWithAnError)
{
    RecordingService::ensureHandler();
    int called = 0;
    RecordingService::onAction = [&](const QString &) { ++called; };
    // A bare string, a map with a number as its action, and a list. These have content of the
    // wrong type and give an error, in contrast to the null or empty arguments above, which count
    // as success.
    for (const QVariant &arguments : {QVariant(QStringLiteral("pause")), actionArgs(7), QVariant(QVariantList{})}) {
        SCOPED_TRACE(arguments.typeName());
        const auto answer = sendToApp(channel(), QStringLiteral("action"), arguments);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->kind, MethodResult::Kind::Error);
    }
    EXPECT_EQ(called, 0);
}

TEST_F(RecordingServiceChannel, TheHandlerIsInstalledOnceAHostExists)
{
    AppMessenger::set(nullptr);
    // Without a messenger the call has no effect and must not be remembered as done, or the
    // handler could not be installed later.
    RecordingService::ensureHandler();
    EXPECT_FALSE(RecordingService::handlerInstalled());

    installHost();
    RecordingService::ensureHandler();
    // Repeated on purpose, and start() follows as a further attempt. The single "stop" in the list
    // at the end shows that one message is delivered once.
    RecordingService::ensureHandler();
    syncWait(RecordingService::start());
    EXPECT_TRUE(RecordingService::handlerInstalled());
    QStringList actions;
    RecordingService::onAction = [&](const QString &action) { actions.append(action); };
    sendToApp(channel(), QStringLiteral("action"), actionArgs(QStringLiteral("stop")));
    EXPECT_EQ(actions, QStringList{QStringLiteral("stop")});
}
