/*
 * Chooses what the capture screen shows, as a pure function of the capture state and a few
 * settings. captureStageView settles the error view first, then fills in the header and controls,
 * and hands the same view to chooseCentre and chooseNotice. Whether the encoding bar sits in the
 * centre is decided once and passed to both the header and the centre, so that encoding progress
 * appears in one place only. The label and descriptor tables supply the wording.
 */
#include "features/capture/capture_stage_view.h"

#include "features/capture/duration_text.h"

#include <cmath>

namespace orvane {

// The header shows this label in upper case, so structuring reads "SHAPING". The stages that break
// out to the empty string get their header elsewhere or, for error, have none.
QString captureProcessingLabel(CaptureStage stage)
{
    switch (stage) {
    case CaptureStage::encoding:
        return QStringLiteral("Encoding");
    case CaptureStage::uploading:
        return QStringLiteral("Uploading");
    case CaptureStage::extracting:
        return QStringLiteral("Extracting");
    case CaptureStage::decoding:
        return QStringLiteral("Decoding");
    case CaptureStage::transcribing:
        return QStringLiteral("Transcribing");
    case CaptureStage::structuring:
        return QStringLiteral("Shaping");
    case CaptureStage::summarizing:
        return QStringLiteral("Summarizing");
    case CaptureStage::saving:
        return QStringLiteral("Saving");
    case CaptureStage::done:
        return QStringLiteral("Saved");
    case CaptureStage::preparing:
    case CaptureStage::recording:
    case CaptureStage::error:
        break;
    }
    return {};
}

QString captureStageDescriptor(CaptureStage stage)
{
    switch (stage) {
    case CaptureStage::extracting:
        return QStringLiteral("Isolating audio track\u2026");
    case CaptureStage::decoding:
        return QStringLiteral("Decoding audio format\u2026");
    case CaptureStage::structuring:
        return QStringLiteral("Structuring your note\u2026");
    case CaptureStage::summarizing:
        return QStringLiteral("Creating brief summary\u2026");
    case CaptureStage::saving:
        return QStringLiteral("Saving structured note\u2026");
    case CaptureStage::done:
        // Gives "Saved…", reusing the label so that both wordings stay the same.
        return captureProcessingLabel(stage) + u'\u2026';
    // Encoding, uploading and transcribing end up here with no text, because chooseCentre gives
    // them a centre of their own or, for on-device transcribing, its own status line.
    default:
        break;
    }
    return {};
}

namespace {

// Stages with special wording return from the switch; the others break out of it and fall back to
// their upper-cased label.
QString header(const CaptureStageInputs &inputs, bool encodeBarInCentre)
{
    const CaptureState &state = inputs.state;
    switch (state.stage) {
    case CaptureStage::recording:
        return state.paused ? QStringLiteral("PAUSED") : QStringLiteral("RECORDING");
    case CaptureStage::preparing:
        return state.micConnecting ? QStringLiteral("CONNECTING TO HEADSET") : QStringLiteral("PREPARING");
    case CaptureStage::transcribing:
        if (state.cloudPreparing)
            return QStringLiteral("PRE-PROCESSING");
        break;
    case CaptureStage::encoding:
        // The percentage goes to the header only when the bar is not in the centre already.
        if (!encodeBarInCentre && state.encodeProgress > 0) {
            // Rounds to the nearest whole percent: 0.374 gives "ENCODING · 37%". A progress of
            // exactly 0 never gets here and shows plain "ENCODING".
            const long percent = std::lround(state.encodeProgress * 100.0);
            return QStringLiteral("ENCODING \u00b7 %1%").arg(percent);
        }
        break;
    default:
        break;
    }
    return captureProcessingLabel(state.stage).toUpper();
}

// The order of the branches is the priority: upload, encoding bar, shaped draft, then the cases
// without a usable live transcript, and last the transcript itself. An upload therefore hides a
// transcript that already exists.
void chooseCentre(const CaptureStageInputs &inputs, bool encodeBarInCentre, CaptureStageView &view)
{
    const CaptureState &state = inputs.state;
    const CaptureStage stage = state.stage;
    if (stage == CaptureStage::uploading) {
        view.centre = CaptureCentre::upload;
    } else if (stage == CaptureStage::encoding && encodeBarInCentre) {
        view.centre = CaptureCentre::encode;
    } else if (!state.shapedDraft.isEmpty()
               && (stage == CaptureStage::structuring || stage == CaptureStage::summarizing
                   || stage == CaptureStage::saving)) {
        // The draft wins over the live transcript, but only in these three stages. At done the
        // same draft gives way to the status line.
        view.centre = CaptureCentre::shapedDraft;
    } else if (state.liveTranscript.isEmpty() || stage == CaptureStage::preparing || stage == CaptureStage::done) {
        // Preparing and done come here even when a transcript is present. Cloud transcribing comes
        // here only while the live transcript is empty.
        if (stage == CaptureStage::transcribing && inputs.usesCloud) {
            // The stream needs at least one received chunk and more than one expected. With a
            // total of 3 and no chunk yet the estimate shows, and it also stays for a single-chunk
            // capture.
            view.centre = !state.cloudTranscriptChunks.isEmpty() && state.transcribeChunkTotal > 1
                              ? CaptureCentre::transcribeStream
                              : CaptureCentre::transcribeEstimate;
        } else if (stage == CaptureStage::recording) {
            // Recording before the first words leaves the middle empty; the orb and the header
            // carry the stage.
            view.centre = CaptureCentre::none;
        } else {
            view.centre = CaptureCentre::status;
            if (stage == CaptureStage::preparing)
                view.statusLine = QStringLiteral("Preparing\u2026");
            else if (stage == CaptureStage::transcribing)
                view.statusLine = QStringLiteral("Transcribing raw audio\u2026");
            else
                view.statusLine = captureStageDescriptor(stage);
        }
    } else {
        // An on-device encoding with a transcript also lands here, which is why the header then
        // takes over the percentage.
        view.centre = CaptureCentre::liveTranscript;
        view.latestPillAllowed = stage == CaptureStage::recording || stage == CaptureStage::transcribing;
    }
}

// At most one notice is chosen. The first two belong to different stages, and the cloud import
// notice needs transcribing, so the three never compete.
void chooseNotice(const CaptureStageInputs &inputs, CaptureStageView &view)
{
    const CaptureState &state = inputs.state;
    if (state.stage == CaptureStage::recording && state.micNotice) {
        view.notice = CaptureNotice::microphone;
        view.noticeText = *state.micNotice;
        return;
    }
    if (state.stage == CaptureStage::extracting) {
        view.notice = CaptureNotice::extraction;
        view.noticeText = QStringLiteral(
            "Separating the audio from your video. This can take several minutes for a long video.");
        return;
    }
    // Speaker detection forces the fast mode.
    const CloudAsrMode mode = inputs.detectSpeakers ? CloudAsrMode::speed : inputs.cloudAsrMode;
    // The mode tested is the effective one: with detectSpeakers on, a configured accuracy mode
    // counts as speed and the notice still shows. While cloudPreparing is set, the notice waits.
    if (inputs.importing && inputs.usesCloud && inputs.streamingPreview && state.stage == CaptureStage::transcribing
        && !state.cloudPreparing && mode != CloudAsrMode::accuracy) {
        view.notice = CaptureNotice::cloudImport;
        view.noticeText = QStringLiteral("Live transcription preview for imported audio is unavailable during cloud "
                                         "processing. This may take a moment.");
    }
}

} // namespace

// Fields that a stage does not use keep the defaults of CaptureStageView, so a reader can rely on,
// for example, elapsed being empty outside recording.
CaptureStageView captureStageView(const CaptureStageInputs &inputs)
{
    const CaptureState &state = inputs.state;
    CaptureStageView view;
    // Returns before anything else is chosen, so header, controls and notice stay empty beside the
    // error. A missing or empty title or message gets a general default.
    if (state.stage == CaptureStage::error) {
        view.errorView = true;
        view.errorTitle = state.errorTitle && !state.errorTitle->isEmpty() ? *state.errorTitle
                                                                           : QStringLiteral("Cannot process audio");
        view.errorMessage =
            state.error && !state.error->isEmpty() ? *state.error : QStringLiteral("Something went wrong.");
        return view;
    }
    const bool recording = state.stage == CaptureStage::recording;
    // Only an on-device capture that already has a transcript keeps the bar out of the centre,
    // leaving that space to the text.
    const bool encodeBarInCentre = inputs.usesCloud || state.liveTranscript.isEmpty();
    view.header = header(inputs, encodeBarInCentre);
    view.recordingHeader = recording;
    view.dotPulsing = recording && !state.paused;
    view.orbActive = recording && !state.paused;
    if (recording) {
        view.elapsed = formatDuration(state.elapsed);
        view.micChip = !state.activeMicLabel.isEmpty();
        // Silence counts only when a microphone label exists. With a label and micSilent set, "No
        // speech detected" replaces the label in the chip.
        view.micSilent = view.micChip && state.micSilent;
        view.micChipText = view.micSilent ? QStringLiteral("No speech detected") : state.activeMicLabel;
        view.discardRecordingButton = true;
        view.controls = CaptureControls::recording;
    } else if (stageIsProcessing(state.stage)) {
        view.controls = CaptureControls::processing;
        // The link goes away once saving for later has begun, so it cannot be requested twice from
        // here.
        view.saveLaterInProcessing = inputs.createdNote && !state.savingForLater;
        view.discardLabel = inputs.retranscribing ? QStringLiteral("Cancel") : QStringLiteral("Discard");
    }
    chooseCentre(inputs, encodeBarInCentre, view);
    chooseNotice(inputs, view);
    return view;
}

} // namespace orvane
