// What the capture screen shows in each stage: the header, the centre, the notice card, the
// controls and the error view.

#include "features/capture/capture_stage_view.h"
#include "features/capture/capture_stage_view_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Builds a state from CaptureState's defaults plus the fields named in `changes`. The stage is
// written last, so a stage set inside `changes` is overwritten by the first argument. `changes` is
// taken by value, which lets the helper alter it without touching the caller's copy.
CaptureState inStage(CaptureStage stage, CaptureStateChanges changes = {})
{
    changes.stage = stage;
    return CaptureState().copyWith(changes);
}

} // namespace

// The stage alone does not settle the header. Pausing, connecting a microphone, cloud preparation,
// live text and encoding progress each swap or extend the word for an otherwise unchanged stage,
// so most of these rows come in pairs that differ in one such input.
TEST(CaptureStageView, Headers)
{
    struct Case {
        CaptureStageInputs inputs;
        QString header;
    };
    // The percentage joins the header only when the inputs run without the cloud, have live text
    // and carry a progress value. A progress of 0.374 is 37.4 percent and reads as 37%. Without a
    // progress value the plain word stands, with no 0% after it.
    const Case cases[] = {
        {{.state = inStage(CaptureStage::recording)}, u"RECORDING"_s},
        {{.state = inStage(CaptureStage::recording, {.paused = true})}, u"PAUSED"_s},
        {{.state = inStage(CaptureStage::preparing)}, u"PREPARING"_s},
        {{.state = inStage(CaptureStage::preparing, {.micConnecting = true})}, u"CONNECTING TO HEADSET"_s},
        {{.state = inStage(CaptureStage::transcribing, {.cloudPreparing = true}), .usesCloud = true},
         u"PRE-PROCESSING"_s},
        {{.state = inStage(CaptureStage::transcribing)}, u"TRANSCRIBING"_s},
        // On the device with live text the bar stays out of the centre and the header counts.
        {{.state = inStage(CaptureStage::encoding, {.liveTranscript = u"Hello there"_s, .encodeProgress = 0.374})},
         u"ENCODING \u00b7 37%"_s},
        {{.state = inStage(CaptureStage::encoding, {.liveTranscript = u"Hello there"_s})}, u"ENCODING"_s},
        // With the cloud the bar in the centre shows the percentage.
        {{.state = inStage(CaptureStage::encoding, {.liveTranscript = u"Hello"_s, .encodeProgress = 0.5}),
          .usesCloud = true},
         u"ENCODING"_s},
        {{.state = inStage(CaptureStage::structuring)}, u"SHAPING"_s},
        {{.state = inStage(CaptureStage::done)}, u"SAVED"_s},
    };
    for (const Case &c : cases) {
        // The expected header doubles as the row's name in a failure message.
        SCOPED_TRACE(c.header.toStdString());
        EXPECT_EQ(captureStageView(c.inputs).header, c.header);
    }
}

TEST(CaptureStageView, TheRecordingHeaderAndMicrophoneChip)
{
    // An elapsed time of 125 seconds is 2 * 60 + 5, shown as 02:05 with both parts padded to two
    // digits.
    const CaptureStageView running = captureStageView(
        {.state = inStage(CaptureStage::recording, {.elapsed = 125s, .activeMicLabel = u"Desk mic"_s})});
    EXPECT_EQ(running.elapsed, u"02:05"_s);
    EXPECT_TRUE(running.dotPulsing);
    EXPECT_TRUE(running.orbActive);
    EXPECT_TRUE(running.micChip);
    EXPECT_EQ(running.micChipText, u"Desk mic"_s);
    EXPECT_FALSE(running.micSilent);
    EXPECT_TRUE(running.discardRecordingButton);
    EXPECT_EQ(running.centre, CaptureCentre::none);
    EXPECT_EQ(running.controls, CaptureControls::recording);

    // Pausing stops both the dot and the orb. Silence is a separate matter: it keeps the chip but
    // replaces the microphone's label in it with a warning, so the label passed here is not shown.
    const CaptureStageView silentPaused = captureStageView(
        {.state = inStage(CaptureStage::recording,
                          {.paused = true, .activeMicLabel = u"Desk mic"_s, .micSilent = true})});
    EXPECT_FALSE(silentPaused.dotPulsing);
    EXPECT_FALSE(silentPaused.orbActive);
    EXPECT_TRUE(silentPaused.micSilent);
    EXPECT_EQ(silentPaused.micChipText, u"No speech detected"_s);

    // The chip hangs on the label. Silence without a label does not bring it up, so the warning
    // has no place to appear in that case.
    EXPECT_FALSE(captureStageView({.state = inStage(CaptureStage::recording, {.micSilent = true})}).micChip)
        << "no label, no chip";
}

// Several things could fill the centre at once, so this table fixes which one wins. Uploading,
// preparing and done beat live text that is also present, and a shaped draft beats it too.
// Encoding gives way to live text only off the cloud.
TEST(CaptureStageView, TheCentre)
{
    struct Case {
        const char *name;
        CaptureStageInputs inputs;
        CaptureCentre centre;
        QString statusLine;
    };
    // The stream row and the estimate row share these two chunks and differ only in the segment
    // total. With a total of 3 the chunks are streamed; with a total of 1 the estimate is shown
    // even though chunks have arrived.
    const QStringList chunks{u"One."_s, u"Two."_s};
    const Case cases[] = {
        {"upload", {.state = inStage(CaptureStage::uploading, {.liveTranscript = u"x"_s})}, CaptureCentre::upload, {}},
        {"encode, cloud", {.state = inStage(CaptureStage::encoding, {.liveTranscript = u"x"_s}), .usesCloud = true},
         CaptureCentre::encode, {}},
        {"encode, no live text", {.state = inStage(CaptureStage::encoding)}, CaptureCentre::encode, {}},
        {"encode, device with live text", {.state = inStage(CaptureStage::encoding, {.liveTranscript = u"x"_s})},
         CaptureCentre::liveTranscript, {}},
        {"shaped", {.state = inStage(CaptureStage::summarizing, {.liveTranscript = u"x"_s, .shapedDraft = u"# A"_s})},
         CaptureCentre::shapedDraft, {}},
        {"stream",
         {.state = inStage(CaptureStage::transcribing, {.cloudTranscriptChunks = chunks, .transcribeChunkTotal = 3}),
          .usesCloud = true},
         CaptureCentre::transcribeStream, {}},
        {"estimate, one segment",
         {.state = inStage(CaptureStage::transcribing, {.cloudTranscriptChunks = chunks, .transcribeChunkTotal = 1}),
          .usesCloud = true},
         CaptureCentre::transcribeEstimate, {}},
        {"preparing", {.state = inStage(CaptureStage::preparing, {.liveTranscript = u"x"_s})}, CaptureCentre::status,
         u"Preparing\u2026"_s},
        {"device transcribing", {.state = inStage(CaptureStage::transcribing)}, CaptureCentre::status,
         u"Transcribing raw audio\u2026"_s},
        {"extracting", {.state = inStage(CaptureStage::extracting)}, CaptureCentre::status,
         u"Isolating audio track\u2026"_s},
        {"done", {.state = inStage(CaptureStage::done, {.liveTranscript = u"x"_s})}, CaptureCentre::status,
         u"Saved\u2026"_s},
        {"live", {.state = inStage(CaptureStage::recording, {.liveTranscript = u"x"_s})},
         CaptureCentre::liveTranscript, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureStageView view = captureStageView(c.inputs);
        EXPECT_EQ(view.centre, c.centre);
        // Rows outside the status centre expect `{}`, a null QString. Qt treats null and empty
        // strings as equal, so the view may return either one.
        EXPECT_EQ(view.statusLine, c.statusLine);
    }
}

// The view carries a single notice value, so its rules have to pick one or none. The microphone
// and extraction rows need nothing but the state, while the cloud import notice depends on several
// inputs together.
TEST(CaptureStageView, AtMostOneNotice)
{
    struct Case {
        const char *name;
        CaptureStageInputs inputs;
        CaptureNotice notice;
    };
    // The state itself says only that transcription is running. What makes it a cloud import is
    // `usesCloud` and `importing`, set row by row below.
    const CaptureState cloudTranscribing = inStage(CaptureStage::transcribing);
    // The third row is the base case that earns the import notice, and the rows after it change
    // one condition at a time. Accuracy mode removes the notice, unless speaker detection is on as
    // well. Cloud preparation or a switched-off preview removes it too. The base row leaves
    // `streamingPreview` out, so its default has to count as on.
    const Case cases[] = {
        {"microphone", {.state = inStage(CaptureStage::recording, {.micNotice = u"Headset disconnected."_s})},
         CaptureNotice::microphone},
        {"extraction", {.state = inStage(CaptureStage::extracting)}, CaptureNotice::extraction},
        {"cloud import", {.state = cloudTranscribing, .usesCloud = true, .importing = true},
         CaptureNotice::cloudImport},
        {"cloud import, speakers force speed",
         {.state = cloudTranscribing, .usesCloud = true, .importing = true, .detectSpeakers = true,
          .cloudAsrMode = CloudAsrMode::accuracy},
         CaptureNotice::cloudImport},
        {"cloud import, accuracy",
         {.state = cloudTranscribing, .usesCloud = true, .importing = true, .cloudAsrMode = CloudAsrMode::accuracy},
         CaptureNotice::none},
        {"cloud import, still pre-processing",
         {.state = inStage(CaptureStage::transcribing, {.cloudPreparing = true}), .usesCloud = true,
          .importing = true},
         CaptureNotice::none},
        {"cloud import, no preview",
         {.state = cloudTranscribing, .usesCloud = true, .importing = true, .streamingPreview = false},
         CaptureNotice::none},
        {"a recording", {.state = cloudTranscribing, .usesCloud = true}, CaptureNotice::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captureStageView(c.inputs).notice, c.notice);
    }
    EXPECT_EQ(captureStageView({.state = inStage(CaptureStage::extracting)}).noticeText,
              u"Separating the audio from your video. This can take several minutes for a long video."_s);
}

// Saving for later is offered only in the row where the capture created the note and is not
// already being saved for later. Re-transcribing changes the button's wording from Discard to
// Cancel.
TEST(CaptureStageView, ProcessingControls)
{
    struct Case {
        const char *name;
        CaptureStageInputs inputs;
        bool saveLater;
        QString pill;
    };
    const Case cases[] = {
        {"new note", {.state = inStage(CaptureStage::structuring), .createdNote = true}, true, u"Discard"_s},
        {"saving for later",
         {.state = inStage(CaptureStage::encoding, {.savingForLater = true}), .createdNote = true}, false,
         u"Discard"_s},
        {"regeneration", {.state = inStage(CaptureStage::structuring), .createdNote = false}, false, u"Discard"_s},
        {"re-transcription", {.state = inStage(CaptureStage::transcribing), .retranscribing = true}, false,
         u"Cancel"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureStageView view = captureStageView(c.inputs);
        EXPECT_EQ(view.controls, CaptureControls::processing);
        EXPECT_EQ(view.saveLaterInProcessing, c.saveLater);
        EXPECT_EQ(view.discardLabel, c.pill);
    }
    // Preparing and done lie on either side of the processing stages and get no controls at all,
    // neither the recording set nor the processing set.
    EXPECT_EQ(captureStageView({.state = inStage(CaptureStage::preparing)}).controls, CaptureControls::none);
    EXPECT_EQ(captureStageView({.state = inStage(CaptureStage::done)}).controls, CaptureControls::none);
}

// Both texts are optional in the state, and the view supplies its own wording when they are
// absent, so the error screen is not left blank.
TEST(CaptureStageView, TheErrorViewFallsBackToItsTwoDefaults)
{
    const CaptureStageView bare = captureStageView({.state = inStage(CaptureStage::error)});
    EXPECT_TRUE(bare.errorView);
    EXPECT_EQ(bare.errorTitle, u"Cannot process audio"_s);
    EXPECT_EQ(bare.errorMessage, u"Something went wrong."_s);

    const CaptureStageView told = captureStageView(
        {.state = inStage(CaptureStage::error, {.error = u"The file is empty."_s, .errorTitle = u"Import failed"_s})});
    EXPECT_EQ(told.errorTitle, u"Import failed"_s);
    EXPECT_EQ(told.errorMessage, u"The file is empty."_s);
    EXPECT_EQ(told.controls, CaptureControls::none);
}

// An update signals only when the resulting view differs from the one held, so repeated identical
// updates do not make the bound screen refresh.
TEST(CaptureStageView, TheViewModelSignalsOnlyChanges)
{
    CaptureStageViewModel model;
    // The spy has to be attached before the first update, because it counts only signals sent
    // after it was created.
    QSignalSpy changed(&model, &CaptureStageViewModel::changed);
    const CaptureStageInputs recording{.state = inStage(CaptureStage::recording, {.elapsed = 3s})};
    model.update(recording, {});
    // The same inputs a second time produce an equal view, so the count stays at 1 from the first
    // call.
    model.update(recording, {});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.header(), u"RECORDING"_s);
    EXPECT_EQ(model.centre(), int(CaptureStageViewModel::None));
    EXPECT_EQ(model.elapsedMs(), 3000.0);
    // One more second of elapsed time is enough of a difference: the text moves from 00:03 to
    // 00:04 and a second signal follows.
    model.update({.state = inStage(CaptureStage::recording, {.elapsed = 4s})}, {});
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(model.elapsed(), u"00:04"_s);
}
