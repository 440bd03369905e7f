// Cloud processing of a recording: the kept audio is uploaded, the service's transcription and
// structuring streams drive the capture state, and the note is written once; the service's
// refusals keep the note pending with the texts the user acts on. The service is the raw test
// server answering canned event streams, with the account signed in from stored records.

#include "capture_cloud_fixture.h"

#include "core/data/notes/note_repository.h"

#include "support/qt_printers.h"

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// The CaptureTexts constants are null-terminated char16_t strings; this gives the QString that
// stored texts are compared with.
QString text(const char16_t *literal)
{
    return QString::fromUtf16(literal);
}

// A complete transcription answer. Each chunk carries the transcript so far, not just its new
// words: the second repeats the first sentence, and the third adds nothing but still counts as the
// last of three. Its outputChars of 1 gives way to the 64 of the structuring stream.
const QByteArray kTranscriptStream =
    sse("status", R"({"stage":"preparing"})") + sse("status", R"({"stage":"transcribing"})")
    + sse("transcript.chunk", R"({"index":0,"total":3,"text":"Ship the beta on Friday."})")
    + sse("transcript.chunk", R"({"index":1,"total":3,"text":"Ship the beta on Friday. Book the room."})")
    + sse("transcript.chunk", R"({"index":2,"total":3,"text":"Ship the beta on Friday. Book the room."})")
    + sse("transcript", R"({"text":"Ship the beta on Friday. Book the room."})")
    + sse("done", R"({"stats":{"asrBackend":"Cloud","audioSeconds":2.5,"transcriptionMs":900,"outputChars":1}})");

// The note arrives as Markdown tokens, the summary in the final event. The summary's first line,
// "Beta ships Friday", becomes the note's title in place of the heading "Beta launch", and its
// bullets become the summary list. In the raw strings \n stays a JSON escape, so the event's data
// remains on one line.
const QByteArray kStructureStream =
    sse("token", R"({"text":"# Beta launch\n\n"})") + sse("token", R"({"text":"- Ship the beta on Friday\n"})")
    + sse("token", R"({"text":"- Book the room\n"})")
    + sse("done", R"({"summary":"Beta ships Friday\n- The beta ships on Friday\n- The room is booked",)"
                  R"("stats":{"formatModel":"cloud-llm","structureMs":700,"outputChars":64}})");

class CloudProcessing : public CloudCaptureTest
{
};

} // namespace

// Takes the whole cloud path with both streams answered in full. Every published state is kept, so
// the test can check how the transcript grew as well as how the capture ended. It then checks the
// stored note, the removal of the recording and the requests the server received.
TEST_F(CloudProcessing, ARecordingIsUploadedTranscribedAndStructuredIntoTheNote)
{
    answerTranscribe(stream(kTranscriptStream));
    answerStructure(stream(kStructureStream));
    startInCloud();
    settings().setKeepSourceAudio(false);
    const QString noteId = record();

    const QList<CaptureState> states = stopAndFollow();
    EXPECT_EQ(stagesOf(states),
              (QList<CaptureStage>{CaptureStage::encoding, CaptureStage::uploading, CaptureStage::transcribing,
                                   CaptureStage::structuring, CaptureStage::saving, CaptureStage::done}));
    EXPECT_EQ(state().savedNoteId, noteId);

    // Chunks that repeat the transcript so far add only their new part; one that adds nothing
    // still moves the index.
    QList<QPair<QStringList, qint64>> chunks;
    // Several states may share one chunk index, so only the first state of each index is taken.
    // That gives index 0 with no text, then 1, 2 and 3 as the chunks arrive, where 2 and 3 hold
    // the same two sentences.
    for (const CaptureState &s : states) {
        if (s.stage == CaptureStage::transcribing && (chunks.isEmpty() || chunks.back().second != s.transcribeChunkIndex))
            chunks.append({s.cloudTranscriptChunks, s.transcribeChunkIndex});
    }
    const QStringList both{u"Ship the beta on Friday."_s, u"Book the room."_s};
    EXPECT_EQ(chunks, (QList<QPair<QStringList, qint64>>{
                          {{}, 0}, {{u"Ship the beta on Friday."_s}, 1}, {both, 2}, {both, 3}}));
    EXPECT_EQ(states.back().transcribeChunkTotal, 3);
    // The upload completed and the service's preparation began before the status said so.
    const auto preparing = std::find_if(states.begin(), states.end(), [](const CaptureState &s) {
        return s.stage == CaptureStage::transcribing && s.cloudPreparing;
    });
    EXPECT_NE(preparing, states.end());

    const std::optional<Note> note = storedNote(noteId);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, u"Beta ships Friday"_s);
    EXPECT_FALSE(note->pending);
    EXPECT_EQ(note->rawTranscript, u"Ship the beta on Friday. Book the room."_s);
    EXPECT_EQ(note->summary, (QStringList{u"The beta ships on Friday"_s, u"The room is booked"_s}));
    ASSERT_EQ(note->blocks.size(), 2);
    EXPECT_EQ(note->blocks[1].text, u"Book the room"_s);
    ASSERT_TRUE(note->captureStats);
    // The two maps merge, the structuring's figures winning.
    EXPECT_EQ(note->captureStats->transcriptionMs, 900);
    EXPECT_EQ(note->captureStats->outputChars, 64);
    EXPECT_EQ(note->captureStats->formatModel, u"cloud-llm"_s);
    EXPECT_EQ(note->captureStats->asrBackend, u"Cloud"_s);
    EXPECT_GT(note->captureStats->uploadBytes, 0);

    // The recording was only kept for the service.
    EXPECT_FALSE(note->audioPath.has_value());
    EXPECT_TRUE(audioFiles().isEmpty()) << audioFiles().join(u", "_s).toStdString();

    // What was sent: speed mode without speakers, then the transcript in the capture's style.
    QList<RawRequest> sent;
    // Keeps only the transcribe and structure calls, picked by the start of their paths, so that
    // any other request does not upset the count.
    for (const RawRequest &request : server.requests()) {
        if (request.target.startsWith("/orvane/pro/t") || request.target.startsWith("/orvane/pro/s"))
            sent.append(request);
    }
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].body.contains("speed")) << sent[0].body.left(400).toStdString();
    const Json structure = Json::parse(sent[1].body.toStdString());
    EXPECT_EQ(structure["text"], "Ship the beta on Friday. Book the room.");
    EXPECT_EQ(structure["style"], "outline");
    EXPECT_EQ(structure["proseStrength"], "moderate");
    EXPECT_EQ(structure["summaryOnly"], false);
}

// Refusals fall into two groups. A busy service or a used-up limit ends in the error stage, with
// flags and a message; a server error, an error event or a dropped connection ends in done, with
// the reason in the note's body. Either way the note stays pending and keeps its audio. The log
// holds a status and a code: an error event inside a successful response is logged as 502, a
// dropped connection as 0 with no code.
TEST_F(CloudProcessing, RefusedTranscriptionsKeepThePendingNoteWithTheirText)
{
    const QString failedTail = text(CaptureTexts::transcriptionFailedTail);
    struct Case {
        const char *name;
        RawResponse answer;
        QString error;
        bool capReached;
        bool busy;
        bool global;
        QString body;
        CaptureStage ending;
        QString logged;
    };
    const Case cases[] = {
        {"busy for everyone", refusal(429, "pro_busy_global"), u"Cloud processing is at capacity right now."_s, false,
         true, true, text(CaptureTexts::busyPendingBody), CaptureStage::error, u"transcribe 429 pro_busy_global"_s},
        {"busy for this account", refusal(429, "pro_busy"), u"Another note is still being processed in the cloud."_s,
         false, true, false, text(CaptureTexts::busyPendingBody), CaptureStage::error, u"transcribe 429 pro_busy"_s},
        {"monthly limit", refusal(429, "pro_cap_reached"),
         u"You\u2019ve reached this month\u2019s Pro cloud processing limit."_s, true, false, false,
         text(CaptureTexts::capPendingBody), CaptureStage::error, u"transcribe 429 pro_cap_reached"_s},
        {"a server error", refusal(500, "boom"), QString(), false, false, false,
         u"Cloud processing couldn\u2019t finish."_s + failedTail, CaptureStage::done, u"transcribe 500 boom"_s},
        {"an error event", stream(sse("error", R"({"error":"engine_down"})")), QString(), false, false, false,
         u"Cloud processing couldn\u2019t finish."_s + failedTail, CaptureStage::done,
         u"transcribe 502 engine_down"_s},
        {"no connection", {.drop = true}, QString(), false, false, false,
         u"Couldn\u2019t reach cloud processing \u2014 you appear to be offline."_s + failedTail, CaptureStage::done,
         u"transcribe 0 "_s},
    };
    startInCloud();
    for (const Case &c : cases) {
        // Has to be set before the recording is stopped, since stopping is what starts the upload.
        // One controller serves all the cases, so each recording also shows that the refusal
        // before it blocks nothing.
        answerTranscribe(c.answer);
        const QString noteId = record();
        stopAndFollow();
        const CaptureState ended = state();
        EXPECT_EQ(ended.stage, c.ending) << c.name;
        if (c.ending == CaptureStage::error) {
            EXPECT_EQ(ended.error, c.error) << c.name;
        }
        EXPECT_EQ(ended.capReached, c.capReached) << c.name;
        EXPECT_EQ(ended.cloudBusy, c.busy) << c.name;
        EXPECT_EQ(ended.cloudBusyGlobal, c.global) << c.name;
        EXPECT_FALSE(ended.activeNoteId) << c.name;
        const std::optional<Note> note = storedNote(noteId);
        ASSERT_TRUE(note) << c.name;
        EXPECT_EQ(note->title, u"Voice note"_s) << c.name;
        EXPECT_TRUE(note->pending) << c.name;
        ASSERT_EQ(note->blocks.size(), 1) << c.name;
        EXPECT_EQ(note->blocks[0].text, c.body) << c.name;
        // The recording stays for the next try.
        ASSERT_TRUE(note->audioPath) << c.name;
        EXPECT_TRUE(QFile::exists(*note->audioPath)) << c.name;
        EXPECT_TRUE(logText().contains(u"capture.cloud-fallback"_s)) << c.name;
        EXPECT_TRUE(logText().contains(c.logged)) << c.name << " " << logText().toStdString();
    }
}

// A stream that ends with done but carries no transcript is not treated as a service failure: the
// capture ends in error with the no-speech message.
TEST_F(CloudProcessing, AStreamWithoutTranscriptEndsInNoSpeech)
{
    answerTranscribe(stream(sse("status", R"({"stage":"transcribing"})") + sse("done", R"({})")));
    startInCloud();
    record();
    stopAndFollow();
    EXPECT_EQ(state().stage, CaptureStage::error);
    EXPECT_EQ(state().error, u"No speech was detected."_s);
}

// When transcription succeeds and structuring is refused, the transcript is saved as rawTranscript
// and the note stays pending under its placeholder title. A used-up limit ends in the error stage,
// a server error in done.
TEST_F(CloudProcessing, ARefusedStructuringKeepsTheTranscriptForFinishNote)
{
    struct Case {
        const char *name;
        RawResponse answer;
        QString body;
        CaptureStage ending;
        bool capReached;
    };
    const Case cases[] = {
        {"monthly limit", refusal(429, "pro_cap_reached"), text(CaptureTexts::capShapePendingBody), CaptureStage::error,
         true},
        {"a server error", refusal(503, "no_models"), text(CaptureTexts::shapePendingBody), CaptureStage::done, false},
    };
    startInCloud();
    answerTranscribe(stream(kTranscriptStream));
    for (const Case &c : cases) {
        answerStructure(c.answer);
        // Each recording is 1000 ms of tone while the transcription's stats report 2.5 s; the
        // stored length has to be the first of the two.
        const QString noteId = record();
        stopAndFollow();
        EXPECT_EQ(state().stage, c.ending) << c.name;
        EXPECT_EQ(state().capReached, c.capReached) << c.name;
        const std::optional<Note> note = storedNote(noteId);
        ASSERT_TRUE(note) << c.name;
        EXPECT_EQ(note->title, u"Processing\u2026"_s) << c.name;
        EXPECT_TRUE(note->pending) << c.name;
        EXPECT_EQ(note->rawTranscript, u"Ship the beta on Friday. Book the room."_s) << c.name;
        ASSERT_EQ(note->blocks.size(), 1) << c.name;
        EXPECT_EQ(note->blocks[0].text, c.body) << c.name;
        // Only the service's own answer was read: the capture's length stays the recorded one.
        EXPECT_EQ(note->audioDurationMs, 1000) << c.name;
    }
}

// Discards while the request is open. The server holds its answer, so the upload cannot finish by
// itself and the running stop() has to end through the discard. The state returns to its default,
// and the log shows neither a fallback nor a failure, because a discard is not an error.
TEST_F(CloudProcessing, DiscardWhileUploadingAbortsTheRequestAndWritesNothing)
{
    answerTranscribe({.hold = true});
    startInCloud();
    const QString noteId = record();
    auto stopping = controller().stop();
    ASSERT_TRUE(waitUntil([&] { return state().stage == CaptureStage::uploading; }));
    // The stage alone does not show that the request has gone out, so the test also waits for the
    // server to see it.
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty() && server.last().target.endsWith("transcribe"); }));

    syncWait(controller().discard());
    // The stopped capture has to unwind before the checks, or it could still write a note or a log
    // line after them.
    syncWait(std::move(stopping));
    settle();
    EXPECT_EQ(state(), CaptureState());
    EXPECT_FALSE(storedNote(noteId));
    EXPECT_FALSE(logText().contains(u"capture.cloud-fallback"_s));
    EXPECT_FALSE(logText().contains(u"capture.failed"_s));
    EXPECT_TRUE(audioFiles().isEmpty());
}

// An estimate is interceptMs + slopePerByte × file size, and the file has 1000 bytes: 500 + 3 ×
// 1000 = 3500 for speed, 1000 + 2 × 1000 = 3000 for preparation and 9000 + 1 × 1000 = 10000 for
// accuracy. Speaker detection uses the speed line even when accuracy is chosen. A missing line
// gives 1500, and a huge one is cut to 1800000 ms, half an hour.
TEST_F(CloudProcessing, EstimatesAreClampedFromTheServiceLines)
{
    startInCloud();
    const QString audio = dir() + u"/upload.m4a"_s;
    ModelTestBed::writeFile(audio, QByteArray(1000, 'a'));
    const std::shared_ptr<AccountController> account =
        container->notifier(accountControllerProvider).shared_from_this();
    struct Case {
        const char *name;
        QByteArray answer;
        CloudAsrMode mode;
        bool speakers;
        qint64 asrMs;
        qint64 prepMs;
    };
    const Case cases[] = {
        {"lines missing", R"({})", CloudAsrMode::speed, false, 1500, 1500},
        {"fitted lines", R"({"prep":{"interceptMs":1000,"slopePerByte":2},"speed":{"interceptMs":500,"slopePerByte":3},)"
                         R"("accuracy":{"interceptMs":9000,"slopePerByte":1}})",
         CloudAsrMode::speed, false, 3500, 3000},
        {"accuracy mode",
         R"({"speed":{"interceptMs":500,"slopePerByte":3},"accuracy":{"interceptMs":9000,"slopePerByte":1}})",
         CloudAsrMode::accuracy, false, 10000, 1500},
        {"speakers need the fast mode",
         R"({"speed":{"interceptMs":500,"slopePerByte":3},"accuracy":{"interceptMs":9000,"slopePerByte":1}})",
         CloudAsrMode::accuracy, true, 3500, 1500},
        {"huge", R"({"speed":{"interceptMs":1e12,"slopePerByte":0}})", CloudAsrMode::speed, false, 1800000, 1500},
    };
    for (const Case &c : cases) {
        server.answer("GET", "/orvane/pro/estimate", {.body = c.answer});
        CaptureSettings chosen;
        chosen.cloudAsrMode = c.mode;
        chosen.detectSpeakers = c.speakers;
        const CloudEstimates estimates = syncWait(CaptureController::_cloudEstimatesMs(account, chosen, audio));
        EXPECT_EQ(estimates.asrMs, c.asrMs) << c.name;
        EXPECT_EQ(estimates.prepMs, c.prepMs) << c.name;
    }
    // No answer and an empty file give no estimates.
    server.answer("GET", "/orvane/pro/estimate", {.status = 500, .body = ""});
    // Zero stands for no estimate, which keeps it apart from the 1500 that an answer without lines
    // gives.
    const CloudEstimates refused = syncWait(CaptureController::_cloudEstimatesMs(account, {}, audio));
    EXPECT_EQ(refused.asrMs, 0);
    // The server answers properly this time, so the zero comes from the empty file alone.
    ModelTestBed::writeFile(audio, QByteArray());
    server.answer("GET", "/orvane/pro/estimate", {.body = R"({})"});
    EXPECT_EQ(syncWait(CaptureController::_cloudEstimatesMs(account, {}, audio)).prepMs, 0);
}

// The previous text is taken off the front and the rest is trimmed: "Hello. World." after "Hello."
// leaves "World.". An unchanged text leaves nothing, and one that does not begin with the previous
// text is kept whole, as "Goodbye." after "Hello." shows.
TEST(CloudProcessingDelta, OnlyTheNewPartOfAChunkIsKept)
{
    struct Case {
        QString previous;
        QString text;
        QString delta;
    };
    const Case cases[] = {
        {u""_s, u" Hello. "_s, u"Hello."_s},
        {u"Hello."_s, u"Hello. World."_s, u"World."_s},
        {u"Hello. World."_s, u"Hello. World."_s, u""_s},
        {u"Hello."_s, u"Goodbye."_s, u"Goodbye."_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cloudSegmentDelta(c.previous, c.text), c.delta) << c.previous.toStdString();
}
