/*
 * Runs one capture from microphone to stored note with scripted models, and checks what each step
 * leaves behind. The speech answers and the language model's answers are queued before recording
 * begins and are used up in order, so the order of the queues must match the order of the
 * pipeline. Audio pushed during recording yields one finished segment, and stop() handles the
 * rest. The test then compares the stage sequence, the note, the files and the statistics with
 * values that follow from the pushed audio and the queued texts.
 */
#include "capture_controller_fixture.h"

#include "core/data/notes/note_repository.h"
#include "core/pipeline/model_service.h"

#include <QDir>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

class CaptureEndToEnd : public CaptureControllerTest
{
};

} // namespace

// The main road: microphone PCM is cut into segments while recording, each is transcribed by the
// speech model and stitched; at stop the last partial segment follows, the recording is kept,
// the language model structures, summarises and titles the transcript, and the note is stored.
TEST_F(CaptureEndToEnd, ARecordingBecomesAStructuredSummarisedNote)
{
    installModels();
    answerSegments({u"Good morning everyone, the beta ships on Friday."_s, u"Please book the review room."_s});
    const QString structured = u"# Beta launch\n\n- The beta ships on Friday\n- Book the review room for Monday"_s;
    // The first answer is the structured text and the second supplies the title on its first line
    // and the summary in its dashed lines. The note's title is therefore "Beta ships Friday", not
    // the heading "Beta launch".
    bed->runtime->queueTexts({structured, u"Beta ships Friday\n- The beta ships on Friday\n- The review room is "
                                          u"booked for Monday"_s});
    start();
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    const QString noteId = state().activeNoteId.value_or(QString());
    // Changed after the recording began, so the statistics have to compare this reading with an
    // earlier one; the 3 percent expected below is the drop to 77.
    deviceStats = {{u"batteryLevel"_s, 77}, {u"batteryTemperatureC"_s, 31.5}};

    // 21 s of speech and a pause cut the first segment while recording; 2 s more are the tail.
    push(FakeRecorder::tone(21000));
    // The 21 s of tone are past the 20 s target, so the first quiet frame ends the segment.
    push(FakeRecorder::silence(100));
    ASSERT_TRUE(waitUntil([&] { return bed->speechEngine->served().size() == 1; }));
    push(FakeRecorder::tone(2000));
    EXPECT_EQ(bed->speechEngine->served().size(), 1) << "the tail waits for the stop";

    QList<CaptureStage> stages;
    const Subscription following = container->listen(captureControllerProvider, [&](const CaptureState &now) {
        // A stage can be published several times, for instance as its progress changes, so repeats
        // in a row are recorded once.
        if (stages.isEmpty() || stages.back() != now.stage)
            stages.append(now.stage);
    });
    syncWait(controller().stop());
    EXPECT_EQ(stages, (QList<CaptureStage>{CaptureStage::encoding, CaptureStage::transcribing,
                                           CaptureStage::structuring, CaptureStage::summarizing,
                                           CaptureStage::saving, CaptureStage::done}));
    EXPECT_EQ(state().savedNoteId, noteId);
    EXPECT_EQ(bed->speechEngine->served().size(), 2);

    const std::optional<Note> note = syncWait(repo().getNote(noteId));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, u"Beta ships Friday"_s);
    // The structured text has a heading and two bullets, but only the bullets become blocks.
    ASSERT_EQ(note->blocks.size(), 2);
    EXPECT_EQ(note->blocks[0].type, NoteBlockType::bullet);
    EXPECT_EQ(note->blocks[1].text, u"Book the review room for Monday"_s);
    EXPECT_EQ(note->summary,
              (QStringList{u"The beta ships on Friday"_s, u"The review room is booked for Monday"_s}));
    const QString transcript = u"Good morning everyone, the beta ships on Friday. Please book the review room."_s;
    EXPECT_EQ(note->rawTranscript, transcript);
    EXPECT_EQ(note->style, NoteStyle::outline);
    EXPECT_FALSE(note->pending);
    EXPECT_EQ(note->notebookId, inbox);

    // The kept recording replaces the pending PCM.
    ASSERT_TRUE(note->audioPath);
    EXPECT_TRUE(QFile::exists(*note->audioPath));
    // 21000 ms of tone, 100 ms of silence and 2000 ms of tone: the pause counts towards the
    // duration too.
    EXPECT_EQ(note->audioDurationMs, 23100);
    EXPECT_FALSE(QFile::exists(pendingSourcePath(noteId)));
    EXPECT_TRUE(QDir(privateTempDir()).entryList({u"orvane_chunk_*"_s}, QDir::Files).isEmpty());

    ASSERT_TRUE(note->captureStats);
    const CaptureStats &stats = *note->captureStats;
    EXPECT_EQ(stats.asrModel, u"base"_s);
    EXPECT_EQ(stats.formatModel, container->read(modelServiceProvider)->llmLabel());
    EXPECT_EQ(stats.asrBackend, u"CPU"_s);
    EXPECT_EQ(stats.segmentTargetSeconds, 20);
    EXPECT_DOUBLE_EQ(stats.audioSeconds, 23.1);
    EXPECT_EQ(stats.segmentCount, 2);
    EXPECT_EQ(stats.chunkMs.size(), 2);
    EXPECT_EQ(stats.transcriptChars, transcript.size());
    // The structured answer counts in full, Markdown included. Of the second answer only the title
    // and the bare summary lines count, without their dashes and line breaks.
    EXPECT_EQ(stats.outputChars, structured.size() + u"Beta ships Friday"_s.size()
                                     + u"The beta ships on Friday"_s.size()
                                     + u"The review room is booked for Monday"_s.size());
    EXPECT_EQ(stats.uploadBytes, 0);
    EXPECT_EQ(stats.batteryConsumedPct, 3);
    EXPECT_EQ(stats.maxBatteryTempC, 31.5);
    EXPECT_EQ(container->read(modelServiceProvider)->useCount(), 0) << "the models are let go";
}
