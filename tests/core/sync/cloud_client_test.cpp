// The cloud-processing client: the event-stream reader, the event meanings, cancellation and the
// two queries, on the raw test server; and a whole transcription and structuring run through the
// account against the real service.

#include "account_test_support.h"
#include "core/sync/pro_cancel_token.h"
#include "core/sync/sse_parser.h"
#include "core/sync/sync_api.h"
#include "core/sync/sync_api_exceptions.h"
#include "raw_http_server.h"
#include "support/media_tools.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "sync_api_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::apiError;
using orvane::test::formParts;
using orvane::test::setClientBuild;
using orvane::test::syncWait;

namespace {

// What a stream delivered, in order, one readable line per callback.
struct Delivered {
    QStringList calls;
    // Empty until a done event is delivered, which lets a test tell a finished stream from one
    // that just ended.
    std::optional<ProDone> done;
    // Pairs of bytes sent and total, kept out of calls because the number of reports isn't fixed.
    QList<QPair<qint64, qint64>> progress;

    // The handlers capture this, so the object must stay in place until the request has ended; the
    // tests wait with syncWait before it goes out of scope.
    ProTranscribeHandlers transcription()
    {
        return {
            .onDone = [this](const ProDone &d) { calls << u"done"_s; done = d; },
            .onStatus = [this](const QString &stage) { calls << u"status "_s + stage; },
            .onTranscript = [this](const QString &text) { calls << u"transcript "_s + text; },
            .onTranscriptChunk =
                [this](qint64 index, qint64 total, const QString &text) {
                    calls << u"chunk %1/%2 %3"_s.arg(index).arg(total).arg(text);
                },
            .onUploadProgress = [this](qint64 sent, qint64 total) { progress.append({sent, total}); },
        };
    }
    // Has no handler for status or transcript events, so a structuring stream that contains them
    // must get past them without a call.
    ProStructureHandlers structuring()
    {
        return {
            .onDone = [this](const ProDone &d) { calls << u"done"_s; done = d; },
            .onToken = [this](const QString &text) { calls << u"token "_s + text; },
        };
    }
};

std::vector<SseEvent> parseAll(const QList<QByteArray> &chunks)
{
    SseParser parser;
    std::vector<SseEvent> events;
    for (const QByteArray &chunk : chunks) {
        parser.feed(chunk);
        // One chunk can complete several events or none, so the parser is drained before the next
        // chunk is fed.
        while (const auto event = parser.next())
            events.push_back(*event);
    }
    // Must come after the last chunk: this is where a character left incomplete at the end of the
    // stream is found. Nothing is drained afterwards, so an event without its closing blank line
    // is not returned.
    parser.finish();
    return events;
}

class CloudClientTest : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The X-Orvane-Client check in the transcription test expects this number.
        setClientBuild(u"77"_s);
    }
    // Puts the build back to 0 so that 77 doesn't carry over into later tests.
    void TearDown() override { setClientBuild(u"0"_s); }

    void answerStream(const QByteArray &route, const QByteArray &body, int status = 200)
    {
        // A refusal is labelled text/html even when its body is JSON, so the client has to find
        // the error code without help from the content type.
        m_server.answer("POST", "/orvane/pro/" + route,
                        {.status = status, .reason = status == 200 ? "OK" : "Refused",
                         .contentType = status == 200 ? "text/event-stream" : "text/html", .body = body});
    }
    QString audioFile(qsizetype bytes)
    {
        // The name is fixed, so a second call in the same test overwrites the first file. The
        // content is plain filler, not real WAV data.
        const QString file = path(u"capture.wav"_s);
        QFile out(file);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(bytes, 'w'));
        return file;
    }
    void transcribe(Delivered &into, ProCancelToken cancel = {})
    {
        // Waits for the end of the request, so the handlers' pointer to into stays valid. The
        // token is passed by value, so a copy of a cancelled token has to count as cancelled.
        syncWait(m_api.processProTranscribe(u"T"_s, audioFile(1000), u"speed"_s, false, 0, cancel,
                                            into.transcription()));
    }
    void structure(Delivered &into, ProCancelToken cancel = {})
    {
        syncWait(m_api.processProStructure(u"T"_s, u"text"_s, u"outline"_s, u"moderate"_s, false, cancel,
                                           into.structuring()));
    }

    // Must be declared before m_api, whose initialiser asks it for the base URL.
    test::RawHttpServer m_server;
    SyncApi m_api{m_server.baseUrl()};
};

} // namespace

TEST(CloudClientSse, LinesBecomeEventsAsTheStreamDefinesThem)
{
    struct Case {
        const char *name;
        QList<QByteArray> chunks;
        std::vector<SseEvent> events;
    };
    // A separator is added only when there is data before it: "a" and an empty line give "a\n",
    // but an empty line and "b" give "b". In the split CRLF case the line feed that opens the
    // second chunk belongs to the CR before it; read as a blank line, it would end event a before
    // its data arrived.
    const Case cases[] = {
        {"two data lines join with a line feed",
         {"event: transcript\ndata: a\ndata: b\n\n"},
         {{u"transcript"_s, u"a\nb"_s}}},
        {"an empty data line adds only the separator",
         {"event: e\ndata: a\ndata:\n\nevent: f\ndata:\ndata: b\n\n"},
         {{u"e"_s, u"a\n"_s}, {u"f"_s, u"b"_s}}},
        {"the event name is trimmed", {"event:   transcript  \ndata:  {}\n\n"}, {{u"transcript"_s, u"{}"_s}}},
        {"data without an event line is dropped", {"data: a\n\nevent: e\ndata: b\n\n"}, {{u"e"_s, u"b"_s}}},
        {"CR, LF and CRLF end lines, also split between chunks",
         {"event: a\r", "\ndata: 1\r\r", "event: b\r\ndata: 2\n", "\n"},
         {{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}},
        {"comments and other fields are ignored",
         {": ping\nid: 4\nretry: 10\nevent: e\ndata: x\n\n"},
         {{u"e"_s, u"x"_s}}},
        {"a character split between chunks", {"event: e\ndata: caf\xC3", "\xA9\n\n"}, {{u"e"_s, u"café"_s}}},
        {"an event the stream never closes is dropped", {"event: e\ndata: x\n"}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseAll(c.chunks), c.events) << c.name;

    // 0xFF can't occur in UTF-8, so no later chunk could make this valid.
    EXPECT_THROW(parseAll({"event: e\ndata: \xFF\n\n"}), ResponseTypeException);
    // 0xC3 starts a two-byte character. It may still be completed by a next chunk, as in the split
    // "café" case, so the fault is certain only when the stream ends.
    EXPECT_THROW(parseAll({"event: e\ndata: x\n\xC3"}), ResponseTypeException);
}

TEST_F(CloudClientTest, TranscriptionCallsItsHandlersInStreamOrderAndReadsNothingAfterDone)
{
    // Five of these events must reach a handler. The token and the unknown event have none here,
    // and the status events with a list or with text that isn't JSON are skipped without ending
    // the stream. A chunk with just "total":2.9 is delivered as index 0, total 2 and empty text.
    answerStream("transcribe", R"(: keep-alive
event: status
data: {"stage":"preparing"}

event: transcript.chunk
data: {"index":0,"total":2,"text":"Hello"}

event: token
data: {"text":"not for a transcription"}

event: status
data: [1, 2]

event: status
data: not json

event: transcript.chunk
data: {"total":2.9}

event: unknown
data: {"text":"x"}

event: transcript
data: {"text":null}

event: done
data: {"limitSeconds":3600,"usedSeconds":12.9,"stats":{"asrBackend":"Cloud"},"summary":"s"}

event: status
data: {"stage":"after done"}

)");
    const QByteArray audio(300 * 1024, 'w');
    // The space checks that the name reaches the form's filename unchanged.
    const QString file = path(u"note 1.wav"_s);
    {
        // The inner scope closes the file, which flushes it before the client reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(audio);
    }
    Delivered delivered;
    syncWait(m_api.processProTranscribe(u"T"_s, file, u"accuracy"_s, true, 5000, {}, delivered.transcription()));
    EXPECT_EQ(delivered.calls, (QStringList{u"status preparing"_s, u"chunk 0/2 Hello"_s, u"chunk 0/2 "_s,
                                            u"transcript "_s, u"done"_s}));
    ASSERT_TRUE(delivered.done);
    // The done event names no altStyle, so this is the default; the missing altMarkdown reads as
    // empty text.
    EXPECT_EQ(delivered.done->altStyle, u"prose"_s);
    EXPECT_EQ(delivered.done->altMarkdown, QString());
    EXPECT_EQ(delivered.done->limitSeconds, 3600);
    // 12.9 is cut to whole seconds, not rounded to 13.
    EXPECT_EQ(delivered.done->usedSeconds, 12);
    EXPECT_EQ(delivered.done->summary, u"s"_s);
    ASSERT_TRUE(delivered.done->stats);
    EXPECT_EQ(delivered.done->stats->dump(), R"({"asrBackend":"Cloud"})");

    const test::RawRequest request = m_server.last();
    EXPECT_EQ(request.target, "/orvane/pro/transcribe");
    EXPECT_EQ(request.header("Authorization"), "Bearer T");
    EXPECT_EQ(request.header("X-Orvane-Client"), "77");
    // Asks the server not to compress the answer, so the events can be read as they arrive.
    EXPECT_EQ(request.header("Accept-Encoding"), "identity");
    const auto parts = formParts(request);
    // Guards the indexes below, which also fix the order of the parts: the settings come first and
    // the audio last.
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], (QPair<QByteArray, QByteArray>{R"(form-data; name="mode")", "accuracy"}));
    EXPECT_EQ(parts[1], (QPair<QByteArray, QByteArray>{R"(form-data; name="diarize")", "true"}));
    EXPECT_EQ(parts[2], (QPair<QByteArray, QByteArray>{R"(form-data; name="durationMs")", "5000"}));
    EXPECT_EQ(parts[3].first, R"(form-data; name="audio"; filename="note 1.wav")");
    EXPECT_EQ(parts[3].second, audio);

    // Upload progress grows chunk by chunk to the request's whole length.
    ASSERT_FALSE(delivered.progress.isEmpty());
    // The total counts the whole multipart body, so it is larger than the 307200 bytes of audio.
    const qint64 total = request.header("Content-Length").toLongLong();
    for (qsizetype i = 0; i < delivered.progress.size(); ++i) {
        EXPECT_EQ(delivered.progress[i].second, total);
        if (i > 0) {
            // Strictly greater: a report that repeats the same count would fail.
            EXPECT_GT(delivered.progress[i].first, delivered.progress[i - 1].first);
        }
    }
    EXPECT_EQ(delivered.progress.last().first, total);

    // Without the optional callbacks the same stream still ends at done.
    ProTranscribeHandlers bare = delivered.transcription();
    // An empty handler must be skipped, since calling an empty std::function throws.
    bare.onStatus = nullptr;
    bare.onTranscriptChunk = nullptr;
    // Only calls is cleared; done still holds the first run's value, so the second run is judged
    // by its calls alone.
    delivered.calls.clear();
    syncWait(m_api.processProTranscribe(u"T"_s, file, u"speed"_s, false, 0, {}, std::move(bare)));
    EXPECT_EQ(delivered.calls, (QStringList{u"transcript "_s, u"done"_s}));
}

TEST_F(CloudClientTest, StructuringDeliversTokensAndEndsWithOrWithoutDone)
{
    // The \n in the second token is a JSON escape inside a raw string. The client decodes it, so
    // the expected call ends in a real line feed.
    answerStream("structure", R"(event: status
data: {"stage":"structuring"}

event: transcript
data: {"text":"not for structuring"}

event: token
data: {"text":"# T"}

event: token
data: {"text":"itle\n"}

event: done
data: {"altMarkdown":"T.","summary":"A title."}

)");
    Delivered delivered;
    structure(delivered);
    EXPECT_EQ(delivered.calls, (QStringList{u"token # T"_s, u"token itle\n"_s, u"done"_s}));
    EXPECT_EQ(delivered.done->altStyle, u"prose"_s);
    EXPECT_EQ(delivered.done->altMarkdown, u"T."_s);
    EXPECT_EQ(delivered.done->stats, std::nullopt);
    const test::RawRequest request = m_server.last();
    // Compared as text, so the order of the keys and the lack of spaces count too.
    EXPECT_EQ(request.body, R"({"text":"text","style":"outline","proseStrength":"moderate","summaryOnly":false})");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Accept-Encoding"), "identity");
    EXPECT_EQ(request.header("Authorization"), "Bearer T");

    // This stream closes without a done event. That is not an error: the call returns normally and
    // done stays empty, so a caller has to look at done to know that the result is complete. The
    // token without text is delivered as empty.
    answerStream("structure", "event: token\ndata: {\"text\":\"a\"}\n\nevent: token\ndata: {}\n\n");
    Delivered unfinished;
    structure(unfinished);
    EXPECT_EQ(unfinished.calls, (QStringList{u"token a"_s, u"token "_s}));
    EXPECT_FALSE(unfinished.done);
}

TEST_F(CloudClientTest, ErrorEventsAndRefusalsAreServiceErrors)
{
    struct Case {
        const char *name;
        QByteArray body;
        // What the server answers, as against status, which the exception must report. They differ
        // when an error event arrives in a 200 stream, which is reported as 502.
        int httpStatus;
        int status;
        QString error;
    };
    // The error text is taken from the JSON field if there is one, otherwise from the body itself,
    // and falls back to a fixed phrase when both are missing.
    const Case cases[] = {
        {"error event", "event: token\ndata: {\"text\":\"a\"}\n\nevent: error\ndata: {\"error\":\"engine_down\"}\n\n",
         200, 502, u"engine_down"_s},
        {"error event without error", "event: error\ndata: {}\n\n", 200, 502, u"processing failed"_s},
        {"refused with a code", R"({"error":"pro_cap_reached"})", 429, 429, u"pro_cap_reached"_s},
        {"refused with a page", "<html>busy</html>", 503, 503, u"<html>busy</html>"_s},
        {"refused with nothing", "", 500, 500, u"request failed"_s},
    };
    for (const Case &c : cases) {
        answerStream("structure", c.body, c.httpStatus);
        Delivered delivered;
        const SyncApiException error = apiError([&] { structure(delivered); });
        EXPECT_EQ(error.status(), c.status) << c.name;
        EXPECT_EQ(error.error(), c.error) << c.name;
        EXPECT_FALSE(delivered.done) << c.name;
    }

    // A stream that is not UTF-8 is a fault of the answer, not a service refusal.
    answerStream("structure", "event: token\ndata: {\"text\":\"\xC3\x28\"}\n\n");
    // 0xC3 needs a continuation byte and 0x28 isn't one, so the text is broken within a line and
    // not just cut off.
    Delivered delivered;
    EXPECT_THROW(structure(delivered), ResponseTypeException);
}

TEST(CloudClientPredicates, QuotaRefusalsAreToldApart)
{
    struct Case {
        int status;
        QString error;
        bool capReached;
        bool busy;
        bool busyGlobal;
    };
    // The code counts only together with status 429. Any 429 here other than the cap counts as
    // busy, even with no code at all, and the global case is busy as well, so a caller must ask
    // for it before the general one.
    const Case cases[] = {
        {429, u"pro_cap_reached"_s, true, false, false}, {429, u"pro_busy_global"_s, false, true, true},
        {429, u"pro_busy"_s, false, true, false},        {429, QString(), false, true, false},
        {403, u"pro_cap_reached"_s, false, false, false}, {502, u"pro_busy_global"_s, false, false, false},
    };
    for (const Case &c : cases) {
        const SyncApiException error(c.status, c.error);
        EXPECT_EQ(error.isProCapReached(), c.capReached) << error.what();
        EXPECT_EQ(error.isProBusy(), c.busy) << error.what();
        EXPECT_EQ(error.isProBusyGlobal(), c.busyGlobal) << error.what();
    }
}

TEST_F(CloudClientTest, ACancelledTokenFailsTheRequestAtOnceWithoutSendingIt)
{
    // A normal answer is prepared, so a request that was sent in spite of the token would succeed
    // and fail the test.
    answerStream("structure", "event: done\ndata: {}\n\n");
    ProCancelToken cancel;
    cancel.cancel();
    // A second cancel must be harmless.
    cancel.cancel();
    Delivered delivered;
    const SyncApiException error = apiError([&] { structure(delivered, cancel); });
    // Status 0 means that no HTTP answer was received.
    EXPECT_EQ(error.status(), 0);
    EXPECT_TRUE(error.error().startsWith(u"network error: "_s)) << error.what();
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_FALSE(cancel.hasClient());
}

TEST_F(CloudClientTest, CancellingDuringTheUploadAbortsItAndTheTokenForgetsTheClient)
{
    m_server.answer("POST", "/orvane/pro/transcribe", {.hold = true});
    // 16 MiB makes the upload long enough for the first progress report to come while bytes are
    // still unsent, which the check on sent and total relies on.
    const QString file = audioFile(16 * 1024 * 1024);
    ProCancelToken cancel;
    Delivered delivered;
    ProTranscribeHandlers handlers = delivered.transcription();
    bool boundWhileUploading = false;
    // Replaces the handler made by transcription(), so it has to record the progress itself.
    handlers.onUploadProgress = [&](qint64 sent, qint64 total) {
        delivered.progress.append({sent, total});
        // Read before cancel(), since cancelling may release the client.
        boundWhileUploading = cancel.hasClient();
        cancel.cancel();
    };
    const SyncApiException error = apiError([&] {
        syncWait(m_api.processProTranscribe(u"T"_s, file, u"speed"_s, false, 0, cancel, std::move(handlers)));
    });
    EXPECT_EQ(error.status(), 0);
    EXPECT_TRUE(error.error().startsWith(u"network error: "_s)) << error.what();
    EXPECT_TRUE(boundWhileUploading);
    EXPECT_FALSE(cancel.hasClient());
    // Exactly one report: none may follow once the token is cancelled from inside the callback.
    ASSERT_EQ(delivered.progress.size(), 1);
    EXPECT_LT(delivered.progress[0].first, delivered.progress[0].second);
    EXPECT_TRUE(delivered.calls.isEmpty());
}

TEST_F(CloudClientTest, CancellingWhileEventsArriveStopsDeliveryWithTheReadFailure)
{
    // Both tokens and done come in one body, so the rest may already have been received when the
    // first token is handled. It must still be held back.
    answerStream("structure", "event: token\ndata: {\"text\":\"a\"}\n\nevent: token\ndata: {\"text\":\"b\"}\n\n"
                              "event: done\ndata: {}\n\n");
    ProCancelToken cancel;
    Delivered delivered;
    ProStructureHandlers handlers = delivered.structuring();
    handlers.onToken = [&](const QString &text) {
        delivered.calls << u"token "_s + text;
        cancel.cancel();
    };
    // Cancelling after the answer has begun gives a ProStreamException, not the SyncApiException
    // with status 0 seen when the upload is cancelled.
    EXPECT_THROW(syncWait(m_api.processProStructure(u"T"_s, u"t"_s, u"prose"_s, u"low"_s, true, cancel,
                                                    std::move(handlers))),
                 ProStreamException);
    EXPECT_EQ(delivered.calls, QStringList{u"token a"_s});
    EXPECT_FALSE(cancel.hasClient());
}

TEST_F(CloudClientTest, EstimateAndUsageReadMissingValuesAsZero)
{
    m_server.answer("GET", "/orvane/pro/estimate",
                    {.body = R"({"speed":{"interceptMs":1200.5,"slopePerByte":0.002,"sampleCount":7},"prep":"n/a"})"});
    const ProEstimate estimate = syncWait(m_api.getProEstimate(u"T"_s));
    EXPECT_EQ(estimate.speed, (ProEstimateLine{1200.5, 0.002, 7}));
    // "prep" holds a text where an object belongs and "accuracy" is absent; both read as a line of
    // zeros rather than as an error.
    EXPECT_EQ(estimate.prep, ProEstimateLine{});
    EXPECT_EQ(estimate.accuracy, ProEstimateLine{});
    EXPECT_EQ(m_server.last().header("Authorization"), "Bearer T");

    m_server.answer("GET", "/orvane/pro/usage", {.body = R"({"usedSeconds":30.7,"limitSeconds":null})"});
    // 30.7 is cut to 30 and null becomes 0.
    EXPECT_EQ(syncWait(m_api.getProUsage(u"T"_s)), (ProUsage{30, 0}));
    // Even an empty body is read as zero usage instead of being refused.
    m_server.answer("GET", "/orvane/pro/usage", {.body = ""});
    EXPECT_EQ(syncWait(m_api.getProUsage(u"T"_s)), (ProUsage{0, 0}));
}

class CloudClientService : public test::AccountTest
{
};

TEST_F(CloudClientService, TranscriptionAndStructuringRunThroughTheAccount)
{
    startService();
    // this-> is needed because the new reference hides the method of the same name within its own
    // initialiser.
    test::AccountDevice &device = this->device();
    device.hydrate();

    // Signed out: refused before any request.
    Delivered refused;
    try {
        // The file doesn't exist, so the "not signed in" error also shows that the account state
        // is checked before the file is read.
        syncWait(device.account().processCloudTranscribe(path(u"none.wav"_s), {}, false, 0, u"speed"_s,
                                                         refused.transcription()));
        ADD_FAILURE() << "transcribed while signed out";
    } catch (const AccountStateException &error) {
        EXPECT_EQ(error.message(), u"not signed in"_s);
    }

    signUp(device, u"cloud@example.com"_s, u"a password"_s);
    const QString wav = path(u"capture.wav"_s);
    // makeTone returns an error text, so an empty one means that the file was made.
    ASSERT_EQ(test::makeTone(wav, 35), QString());
    Delivered transcribed;
    // 35000 ms matches the 35-second tone made above.
    syncWait(device.account().processCloudTranscribe(wav, {}, false, 35000, u"speed"_s, transcribed.transcription()));
    // Two statuses, at least one chunk, the transcript and done make five. The number of chunks
    // isn't fixed, so the last two calls are found by counting from the end.
    ASSERT_GE(transcribed.calls.size(), 5) << transcribed.calls.join(u" | "_s).toStdString();
    EXPECT_EQ(transcribed.calls.mid(0, 2), (QStringList{u"status preparing"_s, u"status transcribing"_s}));
    EXPECT_TRUE(transcribed.calls[2].startsWith(u"chunk 0/"_s)) << transcribed.calls[2].toStdString();
    EXPECT_TRUE(transcribed.calls[transcribed.calls.size() - 2].startsWith(u"transcript This is scripted"_s));
    EXPECT_EQ(transcribed.calls.last(), u"done"_s);
    EXPECT_EQ(transcribed.done->usedSeconds, 35);
    ASSERT_TRUE(transcribed.done->stats);
    EXPECT_EQ((*transcribed.done->stats)["asrBackend"], "Cloud");
    EXPECT_FALSE(transcribed.progress.isEmpty());

    Delivered structured;
    syncWait(device.account().processCloudStructure(u"First point. Second point."_s, u"outline"_s, u"moderate"_s,
                                                    false, {}, structured.structuring()));
    // How the text is split into tokens isn't fixed, so the pieces are joined before comparing;
    // mid(6) removes the "token " prefix.
    QString markdown;
    for (const QString &call : structured.calls) {
        if (call.startsWith(u"token "_s))
            markdown += call.mid(6);
    }
    EXPECT_EQ(markdown, u"# First point\n\n- First point.\n- Second point.\n"_s);
    EXPECT_EQ(structured.done->altStyle, u"prose"_s);
    EXPECT_EQ(structured.done->summary, u"First point."_s);

    const ProUsage usage = syncWait(device.account().proUsage());
    // Still 35 after the structuring run, so only the transcription was counted.
    EXPECT_EQ(usage.usedSeconds, 35);
    EXPECT_GT(usage.limitSeconds, 35);
    const ProEstimate estimate = syncWait(device.account().proEstimate());
    // The run above used the speed mode, so that line must have at least one sample.
    EXPECT_GE(estimate.speed.sampleCount, 1);
}
