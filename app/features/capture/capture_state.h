#pragma once

// The observable progress of the one capture the controller runs. A plain immutable value: the
// controller publishes a new one for every change and watchers never modify it.

#include "core/data/notes/note_style.h"
#include "features/capture/capture_stage.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace orvane {

/// The fields a copy changes. A field left empty keeps its value; a nullable field of the state
/// can only be set here, never cleared, except through the two clear flags.
struct CaptureStateChanges {
    std::optional<CaptureStage> stage;
    std::optional<QString> liveTranscript;
    std::optional<QString> shapedDraft;
    std::optional<std::chrono::milliseconds> elapsed;
    std::optional<NoteStyle> style;
    std::optional<qint64> uploadedBytes;
    std::optional<qint64> uploadTotalBytes;
    std::optional<double> encodeProgress;
    std::optional<bool> savingForLater;
    std::optional<qint64> transcribeEstimateMs;
    std::optional<qint64> prepEstimateMs;
    std::optional<bool> cloudPreparing;
    std::optional<QStringList> cloudTranscriptChunks;
    std::optional<qint64> transcribeChunkIndex;
    std::optional<qint64> transcribeChunkTotal;
    std::optional<bool> paused;
    std::optional<QString> savedNoteId;
    std::optional<QString> error;
    std::optional<QString> errorTitle;
    std::optional<bool> capReached;
    std::optional<bool> cloudBusy;
    std::optional<bool> cloudBusyGlobal;
    std::optional<bool> importTooLong;
    std::optional<bool> importTooLarge;
    std::optional<QString> activeNoteId;
    std::optional<bool> micConnecting;
    std::optional<QString> activeMicLabel;
    std::optional<QString> micNotice;
    std::optional<bool> micSilent;
    /// Sets activeNoteId to none, whatever activeNoteId above says.
    bool clearActiveNote = false;
    /// Sets micNotice to none, whatever micNotice above says.
    bool clearMicNotice = false;
};

/// One published value of a capture's progress. The defaults are the idle state.
struct CaptureState {
    /// Current stage.
    CaptureStage stage = CaptureStage::preparing;
    /// Words of the stitched transcript revealed so far.
    QString liveTranscript;
    /// Partial structured note while structuring streams.
    QString shapedDraft;
    /// Recording clock, in whole seconds while recording and not paused.
    std::chrono::milliseconds elapsed{0};
    /// Style the note is structured in.
    NoteStyle style = NoteStyle::outline;
    /// Bytes of the cloud upload sent so far.
    qint64 uploadedBytes = 0;
    /// Size of the cloud upload.
    qint64 uploadTotalBytes = 0;
    /// Fraction 0..1 of the AAC encoding of the kept audio.
    double encodeProgress = 0.0;
    /// The user asked to save the capture for later processing.
    bool savingForLater = false;
    /// Estimated cloud transcription time in ms.
    qint64 transcribeEstimateMs = 0;
    /// Estimated cloud pre-processing time in ms.
    qint64 prepEstimateMs = 0;
    /// The cloud service is pre-processing the upload.
    bool cloudPreparing = false;
    /// Transcript pieces streamed back by the cloud service.
    QStringList cloudTranscriptChunks;
    /// Number of cloud transcript pieces received.
    qint64 transcribeChunkIndex = 0;
    /// Number of cloud transcript pieces announced.
    qint64 transcribeChunkTotal = 0;
    /// The recording is paused (by the user or an interruption).
    bool paused = false;
    /// Id of the stored note once the stage is done.
    std::optional<QString> savedNoteId;
    /// Message shown when the stage is error.
    std::optional<QString> error;
    /// Optional title of that message.
    std::optional<QString> errorTitle;
    /// The cloud allowance of this month is used up.
    bool capReached = false;
    /// The cloud service refused because it is busy.
    bool cloudBusy = false;
    /// With cloudBusy: the whole service is at capacity.
    bool cloudBusyGlobal = false;
    /// An import exceeds the cloud duration limit.
    bool importTooLong = false;
    /// An import exceeds the cloud size limit.
    bool importTooLarge = false;
    /// Id of the note the running capture writes; that note is locked against editing meanwhile.
    std::optional<QString> activeNoteId;
    /// A hands-free input is being connected.
    bool micConnecting = false;
    /// Label of the input device in use.
    QString activeMicLabel;
    /// Notice about the microphone or the recording.
    std::optional<QString> micNotice;
    /// No speech has been heard for 15 seconds.
    bool micSilent = false;

    /// A new state with `changes` applied; see CaptureStateChanges for what can be cleared.
    CaptureState copyWith(const CaptureStateChanges &changes) const;

    /// Upload fraction clamped to 0..1; none while the total is below 1 byte.
    std::optional<double> uploadProgress() const;

    /// Recording or processing: the one test the mini bar, the bottom inset and the update
    /// check use to ask whether a capture is under way.
    bool isActive() const;

    bool operator==(const CaptureState &) const = default;
};

} // namespace orvane
