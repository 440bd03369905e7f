#pragma once

// The capture controller over a signed-in account whose service is the raw test server: stored
// sign-in records, cloud processing on and agreed, and canned event streams.

#include "capture_controller_fixture.h"

#include "core/app/cloud_consent.h"
#include "core/app/secure_store_provider.h"
#include "core/sync/account_controller.h"
#include "core/sync/account_service_url_provider.h"
#include "platform/secure/in_memory_secure_store.h"
#include "platform/time/clock.h"

#include "support/raw_http_server.h"

namespace orvane::test {

/// One server-sent event.
inline QByteArray sse(const QByteArray &event, const QByteArray &json)
{
    return "event: " + event + "\ndata: " + json + "\n\n";
}

class CloudCaptureTest : public CaptureControllerTest
{
protected:
    /// Starts signed in (stored records on the raw server) with cloud processing on and agreed.
    void startInCloud()
    {
        Json session = Json::object();
        const qint64 expiry = Clock::current().nowMicros() / 1'000'000 + 86400;
        const QByteArray payload = "{\"sub\":\"acct\",\"exp\":" + QByteArray::number(expiry) + "}";
        const auto part = [](const QByteArray &json) {
            return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
        };
        session["token"] = part(R"({"alg":"HS256","typ":"JWT"})") + "." + part(payload) + ".c2ln";
        session["refreshToken"] = "R1";
        session["email"] = "cloud@example.com";
        syncWait(secure->write(AccountController::sessionKey(), QString::fromStdString(session.dump())));
        syncWait(secure->write(AccountController::dataKeyKey(), QString::fromLatin1(QByteArray(32, 'k').toBase64())));
        signedIn = true;
        start({accountServiceUrlProvider.overrideWithValue(server.baseUrl()),
               secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(secure))});
        syncWait(container->notifier(accountControllerProvider).hydrated());
        ASSERT_TRUE(container->read(accountControllerProvider).isSignedIn());
        settings().setCloudProcessingEnabled(true);
        syncWait(setCloudConsented(*container));
    }

    void answerTranscribe(RawResponse response) { server.answer("POST", "/orvane/pro/transcribe", response); }
    void answerStructure(RawResponse response) { server.answer("POST", "/orvane/pro/structure", response); }
    static RawResponse stream(const QByteArray &body) { return {.contentType = "text/event-stream", .body = body}; }
    static RawResponse refusal(int status, const QByteArray &error)
    {
        return {.status = status, .reason = "Refused", .body = R"({"error":")" + error + R"("})"};
    }

    /// Records a second of tone in the cloud; the note the recording writes.
    QString record()
    {
        begin();
        EXPECT_EQ(state().stage, CaptureStage::recording);
        EXPECT_TRUE(controller().usesCloud());
        push(FakeRecorder::tone(1000));
        return state().activeNoteId.value_or(QString());
    }

    /// Stops the recording and keeps every state published until it ends.
    QList<CaptureState> stopAndFollow()
    {
        QList<CaptureState> states;
        const Subscription following =
            container->listen(captureControllerProvider, [&](const CaptureState &now) { states.append(now); });
        syncWait(controller().stop());
        settle();
        return states;
    }

    static QList<CaptureStage> stagesOf(const QList<CaptureState> &states)
    {
        QList<CaptureStage> stages;
        for (const CaptureState &s : states) {
            if (stages.isEmpty() || stages.back() != s.stage)
                stages.append(s.stage);
        }
        return stages;
    }

    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    RawHttpServer server;
};

} // namespace orvane::test
