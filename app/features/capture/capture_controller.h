#pragma once

// The one capture at a time: from the first microphone sample to the stored note. It publishes
// the capture's progress as CaptureState; the capture screen, the mini bar, the reading pane and
// the note lists watch that state through captureControllerProvider and call the operations
// below. The controller lives for the whole run, so a capture goes on when its screen closes.
//
//   auto &capture = container.notifier(captureControllerProvider);
//   co_await capture.begin(folderId, notebookId);   // ends in `recording` or in `error`
//   co_await capture.pause();  co_await capture.resume();
//   co_await capture.stop();                        // processes the recording into the note
//   co_await capture.deferProcessing();             // or: keeps the recording for later
//   co_await capture.discard();                     // or: abandons it with its note and audio
//
// Everything runs on the UI thread; nothing is locked. Every capture (a recording, an import, a
// regeneration) takes a new generation number, and every asynchronous step checks, after each
// wait, that its generation is still the current one; a late step of an older capture ends
// without effect. The controller's code is split by area: the start of a recording
// (capture_controller_start.cpp), the live transcript (capture_controller_live.cpp), the controls
// and monitoring of a running recording (capture_controller_controls.cpp), the stop with the kept
// audio (capture_controller_stop.cpp), the shaping of the transcript into the note
// (capture_controller_shaping.cpp), processing in the cloud (capture_controller_cloud.cpp), the
// regeneration of a stored note and the retries on the device (capture_controller_regenerate.cpp),
// save for later and discard (capture_controller_deferral.cpp), the ways a capture ends
// (capture_controller_endings.cpp) and the import of audio and video files
// (capture_controller_import.cpp).

#include "core/app/capture_settings.h"
#include "core/app/device_stats.h"
#include "core/app/mic_input.h"
#include "core/data/notes/capture_stats.h"
#include "core/data/notes/note_block.h"
#include "core/pipeline/capture_levels.h"
#include "core/pipeline/pcm_framer.h"
#include "core/pipeline/segmenter.h"
#include "core/pipeline/summary_parse.h"
#include "core/pipeline/transcript_stitcher.h"
#include "core/pipeline/transcription_queue.h"
#include "core/sync/pro_cancel_token.h"
#include "features/capture/capture_levels_ref.h"
#include "features/capture/capture_state.h"
#include "platform/audio/recorder.h"
#include "platform/errors/message_exception.h"
#include "platform/state/provider_container.h"
#include "platform/text/json.h"
#include "platform/time/stopwatch.h"
#include "platform/time/timers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace orvane {

class AccountController;
class Completion;
class ModelService;
struct Note;
class SyncApiException;
class NoteRepository;
class SourceTee;

/// The texts a capture shows or stores on its way from the microphone to the note.
namespace CaptureTexts {
/// The placeholder note's title while it records.
inline constexpr char16_t recordingTitle[] = u"Recording\u2026";
/// The placeholder note's one paragraph while it records.
inline constexpr char16_t recordingBody[] = u"Capturing audio for note transcription\u2026";
inline constexpr char16_t permissionNeeded[] = u"Microphone permission is needed to record.";
inline constexpr char16_t noMicrophoneTitle[] = u"No microphone found";
inline constexpr char16_t noMicrophone[] =
    u"Orvane couldn\u2019t find a microphone to record from. Connect one and try again.";
/// The first line of a start failure that has no words of its own; the error's text follows.
inline constexpr char16_t couldNotStart[] = u"Could not start recording.";
/// The label of the system's default input.
inline constexpr char16_t systemDefault[] = u"System default";
/// The label of the built-in input a recording falls back to when the headset goes away.
inline constexpr char16_t phoneLabel[] = u"Phone";
inline constexpr char16_t storageProblem[] = u"Storage problem. The rest of this recording is not being saved.";
inline constexpr char16_t interrupted[] = u"Recording paused. A call or another app is using the microphone.";
inline constexpr char16_t headsetGone[] = u"Headset disconnected. Switched to recording via phone mic.";
/// A failed capture whose recording survived becomes a note with this title and body.
inline constexpr char16_t voiceNoteTitle[] = u"Voice note";
inline constexpr char16_t failedCaptureBody[] =
    u"Processing didn\u2019t finish, but your recording is saved. Open the \u22ef menu and click \u201cGenerate from "
    u"audio\u201d to try again.";
/// The note's title from the stop until it is shaped.
inline constexpr char16_t processingTitle[] = u"Processing\u2026";
/// The note's one paragraph from the stop until it is shaped, on the device or in the cloud.
inline constexpr char16_t transcribingOnDevice[] = u"Transcribing on-device\u2026";
inline constexpr char16_t transcribingInCloud[] = u"Transcribing in the cloud\u2026";
/// The body of a "Voice note" stored without a transcript because the models are missing.
inline constexpr char16_t notTranscribedBody[] =
    u"This recording wasn\u2019t transcribed \u2014 the on-device AI models aren\u2019t installed yet. Download them "
    u"in Settings, then use \u201cGenerate from audio\u201d to transcribe and organize this note.";
/// The body of a note whose transcript is stored but not shaped yet.
inline constexpr char16_t shapePendingBody[] =
    u"The transcript is saved, but shaping didn\u2019t finish. Click \u201cFinish note\u201d to complete it \u2014 no "
    u"need to transcribe again.";
/// The body of a note saved to be processed later.
inline constexpr char16_t deferredBody[] =
    u"Saved to process later. Click \u201cGenerate from audio\u201d to create the note when you\u2019re ready.";
/// The first line of a processing failure; the failure's text follows on the next line.
inline constexpr char16_t processingFailed[] = u"Processing failed.";
inline constexpr char16_t noSpeech[] = u"No speech was detected.";
/// The cloud-processing outcomes stored on a note that is kept pending.
inline constexpr char16_t busyPendingBody[] =
    u"Cloud processing was busy \u2014 only one note at a time can be processed in the cloud. Your recording is "
    u"saved; click \u201cGenerate from audio\u201d to try again.";
inline constexpr char16_t capPendingBody[] =
    u"You\u2019ve reached this month\u2019s Pro cloud limit. Your recording is saved \u2014 process it on this device, "
    u"or wait until your limit resets, then click \u201cGenerate from audio\u201d.";
inline constexpr char16_t capShapePendingBody[] =
    u"You\u2019ve reached this month\u2019s Pro cloud limit. The transcript is saved \u2014 finish the note on this "
    u"device, or wait until your limit resets, then click \u201cFinish note\u201d.";
/// The two leads of a failed cloud transcription; transcriptionFailedTail follows either.
inline constexpr char16_t cloudCouldNotFinish[] = u"Cloud processing couldn\u2019t finish.";
inline constexpr char16_t cloudOffline[] = u"Couldn\u2019t reach cloud processing \u2014 you appear to be offline.";
inline constexpr char16_t transcriptionFailedTail[] =
    u" Your recording is saved \u2014 open it and click \u201cGenerate from audio\u201d to try again.";
inline constexpr char16_t cloudCapReached[] = u"You\u2019ve reached this month\u2019s Pro cloud processing limit.";
inline constexpr char16_t cloudBusyRetry[] = u"Cloud processing is busy right now. Try again in a moment.";
inline constexpr char16_t cloudUnchanged[] = u"Cloud processing couldn\u2019t finish. The note is unchanged.";
inline constexpr char16_t cloudBusyGlobal[] = u"Cloud processing is at capacity right now.";
inline constexpr char16_t cloudBusyUser[] = u"Another note is still being processed in the cloud.";
/// The first line of a cloud failure that is no answer of the service; its text follows.
inline constexpr char16_t cloudFailed[] = u"Cloud processing failed.";
inline constexpr char16_t noCloudAudio[] = u"Couldn\u2019t capture audio to process.";
inline constexpr char16_t noteNotFound[] = u"That note could not be found.";
inline constexpr char16_t noTranscriptToRegenerate[] = u"This note has no transcript to regenerate from.";
inline constexpr char16_t modelsNotLoaded[] = u"The AI models could not be loaded.";
/// The first line of a failed regeneration; the failure's text follows on the next line.
inline constexpr char16_t regenerateFailed[] = u"Could not regenerate the note.";
inline constexpr char16_t nothingToRetry[] = u"There\u2019s no saved audio to process on this device.";
/// The title of a note when nothing better can be found.
inline constexpr char16_t newNoteTitle[] = u"New note";
/// The start of a saved-for-later note's title; the local date and time follow.
inline constexpr char16_t deferredTitlePrefix[] = u"Voice note \u00b7 ";

/// A capture's note body: one paragraph at indent 0 holding `text`.
inline QList<NoteBlock> body(const char16_t *text)
{
    return {NoteBlock{QString(), NoteBlockType::paragraph, QString::fromUtf16(text), 0}};
}
} // namespace CaptureTexts

/// What the finalisation of a recording's kept audio left: each value is absent when there is
/// none.
struct FinalizedAudio {
    /// The kept recording's length.
    std::optional<qint64> durationMs;
    /// The kept recording (AAC, or WAV when the host could not encode).
    std::optional<QString> path;
    /// The pending PCM file, which may be deleted now that its audio is kept.
    std::optional<QString> spentTee;
};

/// The new text of a cloud transcript chunk: `text` without the `previous` text it starts with,
/// trimmed. The service may send the whole transcript so far with every chunk.
QString cloudSegmentDelta(const QString &previous, const QString &text);

/// The last regeneration asked for, which a retry on the device repeats.
struct RegenerateRequest {
    bool recordHistory = true;
    NoteStyle style = NoteStyle::outline;
    bool summaryOnly = false;
};

/// The two cloud time estimates, in milliseconds.
struct CloudEstimates {
    qint64 asrMs = 0;
    qint64 prepMs = 0;
};

/// A capture step failed for a reason of its own rather than a store, file or recorder error.
class CaptureException : public MessageException
{
public:
    using MessageException::MessageException;
};

class CaptureController : public Notifier<CaptureState>, public std::enable_shared_from_this<CaptureController>
{
public:
    CaptureController();
    ~CaptureController() override;

    /// The idle state. The first build makes the recorder and arranges for the capture to be torn
    /// down (_cleanup) when the provider is disposed.
    CaptureState build(Ref &ref) override;

    // --- What the screens ask

    /// The stage is `recording`, paused or not.
    virtual bool isRecording() const;
    /// The stage is one of the processing stages (encoding to saving).
    virtual bool isProcessing() const;
    /// The capture screen was left: the end of processing then stops the processing notice and
    /// shows a desktop notification, and a recording at its time limit stops from the background.
    virtual void markBackgrounded();
    /// The capture screen shows the capture again, or the application came back.
    virtual void clearBackgrounded();
    /// This capture created its note (it may delete it on failure or discard).
    virtual bool ownsNote() const { return m_ownsNote; }
    /// This capture is processed by the cloud service.
    virtual bool usesCloud() const { return m_usesCloud; }
    /// An import re-processes a finished note whose title stays.
    virtual bool retranscribing() const { return m_retranscribing; }
    /// The input level history behind the level orb.
    virtual CaptureLevelsRef levels() const { return CaptureLevelsRef(m_levels); }

    // --- Recording

    /// Starts a recording into `notebookId` (the first listed notebook when none) and `folderId`.
    /// Completes when the microphone records or the capture has ended in `error`; every failure
    /// is reported through the state, never to the caller.
    virtual QCoro::Task<void> begin(std::optional<QString> folderId = std::nullopt,
                                    std::optional<QString> notebookId = std::nullopt);
    /// Pauses a running recording; incoming audio is dropped until resume. Nothing unless the
    /// stage is `recording` and not paused. Throws what the recorder throws (the state stays).
    virtual QCoro::Task<void> pause();
    /// Resumes a paused recording. Nothing unless the stage is `recording` and paused. Throws what
    /// the recorder throws (the state stays paused).
    virtual QCoro::Task<void> resume();
    /// Stops the recording and processes it: the kept audio is encoded, the transcript finished,
    /// shaped by the language model and stored in the note in one update; the capture ends in
    /// `done` or `error`. Nothing outside `recording` or while a stop runs.
    virtual QCoro::Task<void> stop();
    /// Stops a recording from outside the capture screen (the mini bar): the capture counts as
    /// backgrounded and the processing notice starts. Nothing outside `recording`.
    QCoro::Task<void> stopFromBackground();
    /// Sets the style the note is structured in; returns the new state.
    virtual CaptureState setStyle(NoteStyle style);
    /// Stops the recording side: timers, recorder, recording channel, the source tee (deleted)
    /// and the transcription queue (its waiting segments dropped). Publishes nothing and touches
    /// no note.
    virtual QCoro::Task<void> cancel();

    /// Save for later: ends a capture that created its note as a dated pending note with its
    /// recording, to be generated later. While recording it stops first; while the recording is
    /// encoded it waits for the encoding; later it stops the processing under way. Nothing in
    /// any other stage or for a note the capture did not create.
    virtual QCoro::Task<void> deferProcessing();
    /// Abandons the capture: stops everything under way, deletes the note the capture created
    /// with its recording, and returns to the idle state.
    virtual QCoro::Task<void> discard();

    // --- Imports and regeneration

    /// Turns the audio or video file at `path` into a new note, or processes it again into the
    /// existing note `noteId`: with the cloud service when in use and not `forceLocal`, else on the
    /// device; a video's sound track is extracted first. Failures are reported through the state.
    virtual QCoro::Task<void> importAudio(QString path, std::optional<QString> noteId = std::nullopt,
                                          std::optional<QString> notebookId = std::nullopt,
                                          std::optional<QString> folderId = std::nullopt, bool forceLocal = false,
                                          bool isVideo = false);
    /// Processes the current note's kept audio on the device after the cloud refused its import
    /// (too long, too large or busy). Nothing without a current note; a note without audio ends in
    /// `error`.
    virtual QCoro::Task<void> retryImportOnDevice();
    /// Rebuilds the note `noteId` from its stored transcript in `style` (only its summary when
    /// `summaryOnly`), storing the current note as a version first when `recordHistory`.
    /// Failures are reported through the state.
    virtual QCoro::Task<void> regenerate(QString noteId, bool recordHistory, NoteStyle style, bool summaryOnly);
    /// After the cloud's monthly limit, repeats the current capture's last request on the device:
    /// the last regeneration, else "Finish note" from a stored transcript, else the import of the
    /// note's recording. Nothing without a current note.
    virtual QCoro::Task<void> retryLocally();

    // --- Inner steps, shared by the capture paths

    /// Ends the capture in `done` with the note `noteId` titled `title`: releases the models,
    /// refreshes the note lists, and when backgrounded stops the processing notice and shows the
    /// "Note ready" notification.
    void _finishDone(const std::optional<QString> &noteId, const QString &title);
    /// Ends the capture in `error`: logs "capture.failed" with the stage's name, releases the
    /// models, publishes the message (and title), notifies when backgrounded, and cleans up the
    /// note this capture created (_cleanupFailedPlaceholder) without waiting.
    void _finishError(const QString &message, const std::optional<QString> &title = std::nullopt);
    /// What survives a failed capture of the note `noteId` (none: nothing but the list refresh):
    /// a note with a transcript stays as it is; a note whose recording survives (or can be
    /// salvaged from its tee) becomes a pending "Voice note"; any other note is deleted. Never
    /// throws.
    QCoro::Task<void> _cleanupFailedPlaceholder(std::optional<QString> noteId);
    /// Lets go of the models this capture pinned.
    void _releaseModels();
    /// Forgets the source tee, closes it ignoring failures and deletes its file.
    void _discardSourceAudio();
    /// Forgets the two temporary files of an import and deletes each that was set, ignoring errors.
    void _releaseExtractedTemp();
    /// Cancels the running cloud request, if any: its upload or event stream is aborted at once.
    void _cancelCloud();
    /// The recording service's action handler: "pause", "resume" or "stop".
    void _handleRecordingAction(const QString &action);
    /// Deletes the file at `path`; a missing path or file and every error are ignored.
    static void _deleteFileQuietly(const std::optional<QString> &path);
    /// Shapes the transcript of generation `generation` into the note and stores it: the raw
    /// transcript first (so that a failure leaves a note that can be finished), then structure,
    /// summary and title by the language model and one final update; ends in `done`. Throws what
    /// the model or the store throws; does nothing once the generation moved on.
    QCoro::Task<void> _shapeAndUpdate(std::shared_ptr<NoteRepository> repository, qint64 generation,
                                      qint64 tailDrainMs);
    /// A title from the first non-empty first line of a block: its first 8 words, cut to 60
    /// characters with "…"; "New note" when every block is empty.
    static QString _fallbackTitle(const QList<NoteBlock> &blocks);
    /// "Voice note · " and the local date and time now, as "Mar 3, 2:05 PM".
    static QString _deferredTitle();
    /// The cloud branch of the stop, run after "Processing…" is written: the recording is kept
    /// as the note's audio and processed by the service (_cloudProcess).
    QCoro::Task<void> _stopForCloud(std::shared_ptr<NoteRepository> repository, qint64 generation);
    /// Has the service transcribe the audio at `audioPath` (length `knownDurationMs` when known),
    /// then structure the transcript into the current note (_structureViaCloud). Service
    /// refusals end in the fallbacks below; other failures end the capture with "Cloud processing
    /// failed.". Throws only what storing the transcript throws.
    QCoro::Task<void> _cloudProcess(std::optional<qint64> knownDurationMs, QString audioPath,
                                    std::shared_ptr<NoteRepository> repository, qint64 generation);
    /// The service's time estimates for the upload at `audioPath`: (0, 0) when the file is empty
    /// or the service cannot answer. Never throws.
    static QCoro::Task<CloudEstimates> _cloudEstimatesMs(std::shared_ptr<AccountController> account,
                                                         CaptureSettings settings, QString audioPath);
    /// The recording's length from the service's statistics (`audioSeconds` above 0), if any.
    static std::optional<qint64> _serverAudioDurationMs(const std::optional<Json> &stats);
    /// The title of a generated note: the summary's title, else the Markdown title, else "New
    /// note", made concise.
    static QString _composeTitle(const QString &summaryTitle, const QString &markdownTitle);
    /// Secures the recording of generation `generation`: publishes `encoding`, finalises the kept
    /// audio and stores its path and length on the note, then deletes the spent pending PCM.
    /// Answers what the finalisation left, or none when the generation moved on meanwhile (any
    /// audio made for it is deleted then). While it runs, save for later waits for it. Throws
    /// when the note update fails (the new file is deleted; the pending PCM stays).
    QCoro::Task<std::optional<FinalizedAudio>> _secureSourceAudio(std::shared_ptr<NoteRepository> repository,
                                                                  qint64 generation);
    /// Stores the saved-for-later note of generation `generation` (deferred title, pending, the
    /// deferred body; audio and any stored transcript stay) and ends the capture in `done`.
    QCoro::Task<void> _persistDeferred(std::shared_ptr<NoteRepository> repository, qint64 generation);
    /// Secures the recording, then stores the saved-for-later note (also without audio); the
    /// stop runs it when save for later was asked while recording.
    QCoro::Task<void> _saveDeferred(std::shared_ptr<NoteRepository> repository, qint64 generation);
    /// Forgets the capture's note and, when the capture created it, deletes it and its recording
    /// (only a file inside the audio folders). Never throws.
    QCoro::Task<void> _deleteCurrentNote();

    // --- The import's inner steps (capture_controller_import.cpp)

    /// Where the samples of a WAV file start: the chunks after the RIFF header are walked until
    /// the "data" chunk, whose payload follows its 8-byte head; 44 when none is found. Reads
    /// from `file`'s start and leaves its position anywhere.
    static qint64 _wavDataOffset(QIODevice &file);
    /// The extension of an import's kept copy: the source path's text from its last "." on, when
    /// that holds no folder separator and is at most 6 characters long; else ".m4a".
    static QString _importCopyExtension(const QString &path);
    /// The file's length in bytes; 0 when it cannot be read.
    static qint64 _fileLengthQuietly(const QString &path);
    /// Copies the samples of the WAV file at `wavPath` into a headerless PCM file at `pcmPath`,
    /// off the UI thread. Throws MediaException.
    static QCoro::Task<void> _wavToRawPcm(QString wavPath, QString pcmPath);
    /// Extracts the sound track of the video at `path` for generation `generation`: the AAC (or
    /// WAV) file that becomes the import's source, or none when the import must stop (the error is
    /// published then, unless the generation moved on).
    QCoro::Task<std::optional<QString>> _extractVideoAudio(QString path, qint64 generation);
    /// The kept copy of an import's source in the audio folder, or none (not kept, or the copy
    /// failed: the import goes on without audio on its note).
    QCoro::Task<std::optional<QString>> _copyImportedAudioFile(QString path);
    /// Reads the capture WAV at `wavPath` in 2-second blocks through the framer and segmenter,
    /// transcribing each segment before the next block is read. Stops once `generation` moved on.
    QCoro::Task<void> _feedWavFile(std::shared_ptr<ModelService> models, QString wavPath, qint64 generation);
    /// Transcribes one segment of PCM through a temporary WAV file, deleted however it ends.
    QCoro::Task<QString> _transcribePcm(std::shared_ptr<ModelService> models, QByteArray pcm, qint64 generation);
    /// The cloud variant of an import: kept copy, limit checks, then cloud processing.
    QCoro::Task<void> _importViaCloud(std::shared_ptr<NoteRepository> repository, qint64 generation, QString path,
                                      std::optional<QString> noteId);
    /// The import is over the cloud's size or duration limit: the placeholder stays pending with
    /// its kept copy, so that retryImportOnDevice can process it.
    void _signalImportTooLarge();
    void _signalImportTooLong();

private:
    /// The generation still current and the provider not disposed.
    bool current(qint64 generation) const;
    /// Publishes the state with `changes` applied.
    void publish(const CaptureStateChanges &changes);
    /// The capture settings in force.
    CaptureSettings settings();

    // Teardown (capture_controller.cpp)
    void _cleanup();

    // The import (capture_controller_import.cpp)
    /// The import proper, after the reset of importAudio.
    QCoro::Task<void> _importGuarded(QString path, std::optional<QString> noteId, bool isVideo, qint64 generation);
    /// The first listed notebook; throws CaptureException when there is none.
    QCoro::Task<QString> _defaultNotebookId(std::shared_ptr<NoteRepository> repository);

    // The start of a recording (capture_controller_start.cpp)
    QCoro::Task<bool> _useCloud();
    void _startModelLoad();
    static QCoro::Task<void> _runModelLoad(std::weak_ptr<CaptureController> weak, std::shared_ptr<ModelService> models,
                                           bool whisperOnly, std::shared_ptr<Completion> done, qint64 generation);
    QCoro::Task<void> _resolveMic();
    QCoro::Task<void> _storePlaceholder(qint64 generation);
    void _setupSourceSink(const QString &noteId);
    QCoro::Task<void> _openMicStream(qint64 generation);
    QCoro::Task<void> _startStream(qint64 generation);
    void _onDiscardedChunk(const QByteArray &pcm);
    void _onMicStreamError(std::exception_ptr error, qint64 generation);
    QCoro::Task<void> _endAfterStreamError(std::exception_ptr error, qint64 generation);
    QString _micFallbackNotice();
    static RecordConfig _phoneMicConfig();
    static RecordConfig _micConfigFor(const MicResolution &mic);
    /// Ends a failed start: with the classified microphone text when `classify` and the error is a
    /// known microphone failure, else with "Could not start recording." and the error's text.
    void _finishStartError(std::exception_ptr error, bool classify);

    // The live transcript (capture_controller_live.cpp)
    void _setupPipeline();
    void _onAudioChunk(const QByteArray &pcm);
    QCoro::Task<QString> _spillSegment(QByteArray pcm);
    QCoro::Task<QString> _transcribeSegment(std::shared_ptr<ModelService> models, QString path, qint64 generation);
    QCoro::Task<QString> _transcribeWavFile(std::shared_ptr<ModelService> models, QString path, qint64 generation);
    void _onChunkResult(int index, const QString &text);
    void _ensureRevealTimer();
    void _revealTick();
    const QStringList &_words();
    void _emit();

    // Controls and monitoring (capture_controller_controls.cpp)
    void _markPaused(const std::optional<QString> &notice = std::nullopt);
    void _markResumed();
    void _onRecorderState(RecordState event);
    QCoro::Task<void> _repause();
    void _startTimer();
    void _onClockTick();
    void _maybeSilenceWarning();
    QCoro::Task<void> _sampleDevice();
    QCoro::Task<void> _checkMicRoute(qint64 generation);
    QCoro::Task<void> _stopFromNotification();
    void _unfollowRecorder();
    QCoro::Task<void> _resetRecorder();
    void _sendRecordingUpdate(bool paused);

    // The stop (capture_controller_stop.cpp)
    /// The stop sequence proper, in the order: recording side down, "Processing…", save for later
    /// or cloud branch, kept audio, tail drain, "Voice note" without models, else shaping. Its own
    /// failures end the capture through _failStop.
    QCoro::Task<void> _stopGuarded();
    /// The kept audio's finalisation: takes and closes the tee, encodes it to AAC through the
    /// host (WAV of the same stamp when that fails). Never throws: a failure answers no values and
    /// leaves the pending PCM for the salvage.
    QCoro::Task<FinalizedAudio> _finalizeSourceAudio(qint64 generation);
    /// Ends a stop that failed: the tee is forgotten but stays on disk for the salvage, and the
    /// capture ends with "Processing failed." and the failure's text. Nothing once `generation`
    /// moved on.
    void _failStop(std::exception_ptr error, qint64 generation);

    // Cloud processing (capture_controller_cloud.cpp)
    QCoro::Task<void> _structureViaCloud(std::optional<Json> transcriptionStats, QString audioPath,
                                         std::optional<QString> noteId, std::shared_ptr<NoteRepository> repository,
                                         qint64 generation, QString transcript, qint64 uploadBytes, qint64 uploadMs);
    /// The service refused the transcription: what is stored and how the capture ends.
    QCoro::Task<void> _cloudFallback(std::shared_ptr<NoteRepository> repository, qint64 generation,
                                     SyncApiException error);
    /// The service refused the structuring (the transcript is stored already).
    QCoro::Task<void> _cloudShapeFallback(std::shared_ptr<NoteRepository> repository, qint64 generation,
                                          SyncApiException error);
    /// Ends in `error` with the busy flags; the note stays current so it can go to the device.
    void _signalCloudBusy(bool global);
    /// Ends in `error` with the monthly-limit flag; the note stays current for the device.
    void _signalCapReached();
    /// Ends a cloud run that failed with `error` (not a service answer): logs it under `step`.
    void _finishCloudFailure(const QString &step, std::exception_ptr error);
    void _beginDraftStream();
    void _feedCloudDraft(const QString &buffer, qint64 generation);
    void _flushDraft(const QString &buffer, qint64 generation);
    /// Puts a new token into the cloud slot; answers its serial for _releaseCloudCancel.
    quint64 _holdCloudCancel(const ProCancelToken &token);
    /// Empties the cloud slot when it still holds the token of `serial`.
    void _releaseCloudCancel(quint64 serial);

    // Regeneration (capture_controller_regenerate.cpp)
    QCoro::Task<void> _regenerateOnDevice(Note note, NoteStyle style, bool summaryOnly, bool recordHistory,
                                          std::shared_ptr<NoteRepository> repository, qint64 generation);
    QCoro::Task<void> _regenerateViaCloud(Note note, NoteStyle style, bool summaryOnly, bool recordHistory,
                                          std::shared_ptr<NoteRepository> repository, qint64 generation);
    void _cloudRegenFallback(qint64 generation, const SyncApiException &error);

    // The shaping (capture_controller_shaping.cpp)
    /// The title of a new note: the summary headline, else a "# " heading's parsed title, else the
    /// model's title, else the parsed title or _fallbackTitle, each through the concise-title rule.
    QCoro::Task<QString> _composeInitialTitle(QList<NoteBlock> blocks, QString structured, QString parsedTitle,
                                              std::shared_ptr<ModelService> models, qint64 generation,
                                              QString headline);
    /// The capture's measurements, with one final device-statistics reading.
    QCoro::Task<CaptureStats> _buildStats(QString structured, SummaryResult summary, qint64 peakMemoryBytes,
                                          qint64 structureMs, qint64 summarizeMs, qint64 tailDrainMs,
                                          QString transcript);

    RecorderFactory m_recorderFactory;
    std::shared_ptr<Recorder> m_recorder;
    bool m_recreateRecorder = false;
    TimerHandle m_clockTimer;
    std::optional<QString> m_notebookId;
    std::optional<QString> m_folderId;
    std::optional<QString> m_noteId;
    bool m_ownsNote = false;
    /// Completes when the model load of this capture ended, however it ended.
    std::shared_ptr<Completion> m_modelLoad;
    bool m_liveOnDevice = false;
    bool m_usesCloud = false;
    bool m_keepSourceAudio = false;
    bool m_dropAudioAfterCloud = false;
    bool m_retranscribing = false;
    std::optional<QString> m_keptTitle;
    bool m_savingForLater = false;
    bool m_backgrounded = false;
    qint64 m_generation = 0;
    bool m_stopping = false;
    Subscription m_micSubscription;
    Subscription m_recorderStateSubscription;
    /// The generation whose stream the recorder was last started for.
    qint64 m_streamGeneration = 0;
    bool m_userPaused = false;
    /// Whether this controller's handler is the recording service's action hook.
    bool m_actionHandlerInstalled = false;

    // The live pipeline and its reveal.
    std::unique_ptr<PcmFramer> m_framer;
    std::unique_ptr<Segmenter> m_segmenter;
    std::unique_ptr<TranscriptionQueue> m_queue;
    std::unique_ptr<TranscriptStitcher> m_stitcher;
    int m_nextSegmentIndex = 0;
    std::optional<QString> m_tempDir;
    TimerHandle m_revealTimer;
    QString m_revealSource;
    int m_revealedWords = 0;
    QString m_lastEmitted;
    QString m_wordsSource;
    QStringList m_wordsCache;
    QList<qint64> m_chunkMs;
    /// The token of the running cloud request, and the serial it was held under.
    std::optional<ProCancelToken> m_cloudCancel;
    quint64 m_cloudCancelSerial = 0;
    std::optional<RegenerateRequest> m_lastRegenerate;
    /// Paces the structured text that the cloud service streams back.
    Stopwatch m_draftWatch;
    qint64 m_lastDraftMs = 0;

    // An import's temporary files.
    std::optional<QString> m_extractedSource;
    std::optional<QString> m_extractedWav;

    // The source tee.
    bool m_teeEnabled = false;
    std::unique_ptr<SourceTee> m_teeSink;
    std::optional<QString> m_teePath;
    /// Numbers the tees, so that a failure report of a replaced tee is recognised.
    quint64 m_teeSerial = 0;

    // Measurements.
    qint64 m_bytesRecorded = 0;
    Stopwatch m_postRecordWatch;
    qint64 m_prepMs = 0;
    std::optional<DeviceStatsSnapshot> m_startStats;
    std::optional<int> m_startBattery;
    std::optional<int> m_lastBattery;
    std::optional<double> m_maxBatteryTempC;
    qint64 m_ticks = 0;
    std::chrono::milliseconds m_lastSpeechAt{0};
    bool m_routeSwitched = false;
    std::shared_ptr<CaptureLevels> m_levels;
    PcmFramer m_levelFramer;
    std::optional<qint64> m_encodingGeneration;

    // The models and the microphone.
    std::shared_ptr<ModelService> m_models;
    RecordConfig m_micConfig;
    MicResolution m_mic;
    QString m_micLabel;
    bool m_noMic = false;
    bool m_micFailed = false;
};

} // namespace orvane
