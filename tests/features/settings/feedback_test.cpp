// The feedback page: the request it builds (optional fields left out), the Send rule and the
// 4000-character limit, the log, and sends through the account controller to a service on
// 127.0.0.1 that accepts, refuses the sign-in or fails.

#include "features/settings/feedback_model.h"

#include "core/app/preferences_provider.h"
#include "core/app/secure_store_provider.h"
#include "core/sync/account_service_url_provider.h"
#include "core/widgets/toast_service.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/in_memory_secure_store.h"
#include "router/router.h"

#include "support/raw_http_server.h"
#include "support/sync_wait.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

TEST(Feedback, RequestLeavesOutWhatCouldNotBeRead)
{
    const VersionRecord version{u"1.4.0"_s, u"112"_s};
    // Category 0 becomes "bug", and the message is trimmed at both ends while the log keeps its
    // final line break. Version and build are joined with a plus sign, 1.4.0 and 112 giving
    // 1.4.0+112.
    const FeedbackMessage full =
        feedbackRequest(0, u"  The orb froze.\n"_s, version, u"linux Debian 12"_s, true, u"12:00 app.start\n"_s);
    EXPECT_EQ(full.category, u"bug"_s);
    EXPECT_EQ(full.message, u"The orb froze."_s);
    EXPECT_EQ(full.appVersion, u"1.4.0+112"_s);
    EXPECT_EQ(full.platform, u"linux Debian 12"_s);
    EXPECT_EQ(full.diagnosticLog, u"12:00 app.start\n"_s);

    const FeedbackMessage bare = feedbackRequest(1, u"Idea"_s, std::nullopt, std::nullopt, true, std::nullopt);
    EXPECT_EQ(bare.category, u"idea"_s);
    EXPECT_FALSE(bare.appVersion);
    EXPECT_FALSE(bare.platform);
    EXPECT_FALSE(bare.diagnosticLog) << "an empty event log attaches nothing";
    // An empty string counts the same as a missing log, even with the box ticked.
    EXPECT_FALSE(feedbackRequest(2, u"x"_s, version, {}, true, QString()).diagnosticLog);
    EXPECT_FALSE(feedbackRequest(2, u"x"_s, version, {}, false, u"log"_s).diagnosticLog) << "not ticked";
    // A build that is not a number is sent as 0, so the field keeps its version+number form.
    EXPECT_EQ(feedbackRequest(2, u"x"_s, VersionRecord{u"1.4.0"_s, u"beta"_s}, {}, false, {}).appVersion, u"1.4.0+0"_s);
    EXPECT_EQ(feedbackCategory(2), u"other"_s);
}

/// An access token that expires far in the future (its signature is not checked by the client).
QString farToken()
{
    const auto part = [](const QByteArray &json) {
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    // Header, payload and signature are joined by dots, the first two in base64url without
    // padding, as the JWT format asks. The client has to be able to read exp from the middle part.
    return part(R"({"alg":"HS256","typ":"JWT"})") + u'.' + part(R"({"sub":"acct","exp":4102444800})") + u".c2ln"_s;
}

// A signed-in feedback page whose version, platform and log come from the test, and whose sends go
// over real HTTP to a local server. Toasts and router calls are recorded, so a test can tell both
// what was sent and how the page reacted.
class FeedbackModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stored session is read asynchronously. Starting the page before that ends could run
        // a test signed out, so sign-in is also asserted here.
        syncWait(container.notifier(accountControllerProvider).hydrated());
        ASSERT_TRUE(container.read(accountControllerProvider).isSignedIn());
        page = std::make_unique<FeedbackModel>();
        page->start(container);
        // The log source reads the fixture's field when it is called, so a test can still set log
        // after SetUp.
        page->setSources({
            .version = []() -> QCoro::Task<VersionRecord> { co_return VersionRecord{u"1.4.0"_s, u"112"_s}; },
            .platform = [] { return u"linux Debian GNU/Linux 12 (bookworm)"_s; },
            .log = [this]() -> QCoro::Task<std::optional<QString>> { co_return log; },
        });
    }
    QJsonObject lastBody() const { return QJsonDocument::fromJson(server.last().body).object(); }

    RawHttpServer server;
    ToastService toastHost;
    ToastRecorder toasts;
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/settings/feedback"_s);
    // Must follow server and router, whose values it reads while it is being initialized. The
    // seeded session and the 32-byte data key let the account controller hydrate as signed in,
    // with no sign-in request to count among the server's.
    ProviderContainer container{{
        accountServiceUrlProvider.overrideWithValue(server.baseUrl()),
        preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
        secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>(QHash<QString, QString>{
            {AccountController::sessionKey(),
             u"{\"token\":\"%1\",\"refreshToken\":\"r1\",\"email\":\"maya@example.org\"}"_s.arg(farToken())},
            {AccountController::dataKeyKey(), QString::fromLatin1(QByteArray(32, 'k').toBase64())},
        })),
        routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
    }};
    // Destroyed before the container that it was started on, because it is declared later.
    std::unique_ptr<FeedbackModel> page;
    std::optional<QString> log;
};

TEST_F(FeedbackModelTest, SendFollowsTheTrimmedMessageAndTheLimitHolds)
{
    EXPECT_EQ(page->category(), 1) << "Idea at first";
    EXPECT_FALSE(page->canSend());
    page->setMessage(u"   \n\t "_s);
    EXPECT_FALSE(page->canSend()) << "only white space";
    page->setMessage(u" a "_s);
    EXPECT_TRUE(page->canSend());

    page->setMessage(QString(4100, u'x'));
    EXPECT_EQ(page->message().size(), kFeedbackMessageLimit);
    EXPECT_EQ(page->counterText(), u"4000 / 4000"_s);
    // The emoji takes two UTF-16 units, making 4001. A cut at 4000 would keep half of the
    // surrogate pair, so the whole character goes and 3999 remain.
    page->setMessage(QString(3999, u'x') + u"\U0001F600"_s);
    EXPECT_EQ(page->message().size(), 3999) << "a character is never split at the limit";
}

TEST_F(FeedbackModelTest, ASentMessageCarriesTheFieldsAndClosesThePage)
{
    server.answer("POST", "/orvane/feedback", {200, "OK", "application/json", "{}"});
    page->setCategory(0);
    page->setMessage(u"  The orb froze after a long recording.  "_s);
    page->toggleAttachLog();
    // Set after the box is ticked and still found in the body, so the log is not captured at the
    // tick but fetched for the send.
    log = u"2026-12-18T03:00:00.000000Z app.start\n"_s;
    syncWait(page->runSend());

    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.last().header("authorization"), "Bearer " + farToken().toUtf8());
    const QJsonObject body = lastBody();
    EXPECT_EQ(body.value(u"category"_s).toString(), u"bug"_s);
    EXPECT_EQ(body.value(u"message"_s).toString(), u"The orb froze after a long recording."_s);
    EXPECT_EQ(body.value(u"appVersion"_s).toString(), u"1.4.0+112"_s);
    EXPECT_EQ(body.value(u"platform"_s).toString(), u"linux Debian GNU/Linux 12 (bookworm)"_s);
    EXPECT_EQ(body.value(u"diagnosticLog"_s).toString(), *log);
    EXPECT_EQ(toasts.messages(), QStringList{u"Thanks! Your feedback was sent."_s});
    // One pop is the page closing itself after success.
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
}

TEST_F(FeedbackModelTest, AnEmptyLogOrAnUntickedBoxSendsNoLog)
{
    server.answer("POST", "/orvane/feedback", {200, "OK", "application/json", "{}"});
    page->setMessage(u"An idea"_s);
    page->toggleAttachLog();
    log = std::nullopt;
    syncWait(page->runSend());
    EXPECT_FALSE(lastBody().contains(u"diagnosticLog"_s));
    EXPECT_EQ(lastBody().value(u"category"_s).toString(), u"idea"_s);

    // The opposite case: a log exists, but the box is left as it starts, unticked. The server's
    // answer from above still serves this second page.
    FeedbackModel unticked;
    unticked.start(container);
    unticked.setSources({.log = []() -> QCoro::Task<std::optional<QString>> { co_return u"secret-free log"_s; }});
    unticked.setMessage(u"Other"_s);
    syncWait(unticked.runSend());
    EXPECT_FALSE(lastBody().contains(u"diagnosticLog"_s));
}

TEST_F(FeedbackModelTest, FailuresKeepThePageAndTheMessage)
{
    // A refused sign-in gets its own text, while a server error and a dropped connection share the
    // general one.
    const struct {
        int status;
        bool drop;
        QString toast;
    } cases[] = {
        {401, false, u"Please sign in again to send feedback."_s},
        {500, false, u"Couldn\u2019t send feedback. Please try again."_s},
        {0, true, u"Couldn\u2019t send feedback. Please try again."_s},
    };
    page->setMessage(u"Keep me"_s);
    for (const auto &c : cases) {
        toasts.clear();
        RawResponse response{c.status, "Failed", "application/json", R"({"error":"failed"})"};
        response.drop = c.drop;
        server.answer("POST", "/orvane/feedback", response);
        // The task is kept instead of awaited. It runs up to its first suspension at once, so
        // sending() is already true on the next line and the locked fields can be tried.
        auto sending = page->runSend();
        EXPECT_TRUE(page->sending());
        EXPECT_FALSE(page->canSend());
        // Message and log box are locked during a send, so neither this text nor the toggle below
        // may show afterwards. Only the category change takes effect.
        page->setMessage(u"changed while sending"_s);
        page->toggleAttachLog();
        page->setCategory(2);
        EXPECT_EQ(page->category(), 2) << "the category stays usable";
        syncWait(std::move(sending));
        EXPECT_EQ(toasts.messages(), QStringList{c.toast}) << c.status;
        EXPECT_FALSE(page->sending());
        EXPECT_EQ(page->message(), u"Keep me"_s);
        EXPECT_FALSE(page->attachLog());
        // The page must be ready for a retry, which the next pass makes with the same message.
        EXPECT_TRUE(page->canSend());
        // Back to the starting category, so that setting 2 in the next pass is a real change
        // again.
        page->setCategory(1);
    }
    EXPECT_TRUE(router->calls().isEmpty());
}

TEST_F(FeedbackModelTest, TheLogDialogShowsTheLogOrSaysThereIsNone)
{
    // No log has been set yet, so the dialog has to fall back to its own text.
    syncWait(page->runViewLog());
    EXPECT_TRUE(page->logShown());
    EXPECT_EQ(page->logText(), u"No diagnostic events recorded yet."_s);
    page->closeLog();
    EXPECT_FALSE(page->logShown());
    log = u"line one\nline two\n"_s;
    syncWait(page->runViewLog());
    EXPECT_EQ(page->logText(), *log);
}

} // namespace
} // namespace orvane::test
