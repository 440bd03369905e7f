#pragma once

// What the capture screen shows in each stage: the header, the centre, the one notice card, the
// controls and the error view, chosen from the published capture state, a few facts about the
// capture and the capture settings. A plain function of its inputs, so that the choice can be
// tested as a table; CaptureStageViewModel carries the result to QML.
//
//   const CaptureStageView view = captureStageView({.state = state, .usesCloud = true});
//   view.header   // "ENCODING · 37%"

#include "core/app/capture_settings.h"
#include "features/capture/capture_state.h"

#include <QString>

namespace orvane {

/// What fills the middle of the screen.
enum class CaptureCentre {
    /// Nothing: the orb and the header carry the stage.
    none,
    upload,
    encode,
    shapedDraft,
    transcribeStream,
    transcribeEstimate,
    /// A centred line of text (statusLine).
    status,
    liveTranscript,
};

/// The one notice card, if any.
enum class CaptureNotice { none, microphone, extraction, cloudImport };

/// The row of controls under the centre.
enum class CaptureControls { none, recording, processing };

/// What the view is built from.
struct CaptureStageInputs {
    CaptureState state;
    /// The capture is processed by the cloud service.
    bool usesCloud = false;
    /// The capture created its note.
    bool createdNote = false;
    /// An import processes a finished note again.
    bool retranscribing = false;
    /// The screen imports a file.
    bool importing = false;
    bool streamingPreview = true;
    bool detectSpeakers = false;
    CloudAsrMode cloudAsrMode = CloudAsrMode::speed;
};

struct CaptureStageView {
    /// The error view replaces everything else.
    bool errorView = false;
    /// The upper-case header ("RECORDING", "PAUSED", "PRE-PROCESSING", "ENCODING · 37%").
    QString header;
    /// The recording dot, the elapsed time and the microphone chip area belong to the header.
    bool recordingHeader = false;
    /// The dot pulses (recording and not paused).
    bool dotPulsing = false;
    /// The elapsed time as mm:ss.
    QString elapsed;
    /// The microphone chip shows, with its text; silent draws it in the accent colour.
    bool micChip = false;
    QString micChipText;
    bool micSilent = false;
    /// The trash button of the top bar.
    bool discardRecordingButton = false;
    /// The orb moves with the input.
    bool orbActive = false;
    CaptureCentre centre = CaptureCentre::none;
    /// The status line's text when the centre is `status`.
    QString statusLine;
    /// The live transcript's "Latest" pill may show.
    bool latestPillAllowed = false;
    CaptureNotice notice = CaptureNotice::none;
    QString noticeText;
    CaptureControls controls = CaptureControls::none;
    /// While processing: the "Save for later" link beside the discard pill.
    bool saveLaterInProcessing = false;
    /// The discard pill's label: "Cancel" for a re-transcription, else "Discard".
    QString discardLabel;
    /// The error view's title and message, with their defaults.
    QString errorTitle;
    QString errorMessage;

    bool operator==(const CaptureStageView &) const = default;
};

/// The stage's label ("Encoding" … "Saved"); empty for recording, preparing and error.
QString captureProcessingLabel(CaptureStage stage);
/// The stage's status line ("Isolating audio track…" …); empty where there is none.
QString captureStageDescriptor(CaptureStage stage);
/// The view for `inputs`.
CaptureStageView captureStageView(const CaptureStageInputs &inputs);

} // namespace orvane
