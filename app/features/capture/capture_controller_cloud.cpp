// Cloud processing of a capture: the kept recording is uploaded to the account service, which
// transcribes it and streams its progress back; the transcript then goes back to the service to
// be structured, its reply streaming in token by token. The note is written once at the end, as
// on the device. A refusal of the service keeps the note pending with its recording, so that it
// can be generated later or on the device. Every handler and every step after a wait compares the
// generation: a capture that was discarded or replaced cancels its request through the token and
// its late events change nothing.

#include "features/capture/capture_controller.h"

#include "core/app/capture_notifications.h"
#include "core/app/event_log.h"
#include "core/app/processing_service.h"
#include "core/app/run_detached.h"
#include "core/data/notes/note_repository.h"
#include "core/pipeline/text_sanitizer.h"
#include "core/sync/account_controller.h"
#include "core/sync/sync_api_exceptions.h"
#include "core/text/markdown_parser.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/errors/error_description.h"
#include "platform/text/enum_names.h"
#include "platform/text/trim.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace orvane {

using namespace std::chrono_literals;

namespace {

// The time runs from just before the estimates are requested. When it ends,
// CloudRun::estimatesClosed is set and a later answer is dropped.
constexpr auto kEstimateWindow = 3s;
// Least time between two published drafts. Tokens that arrive sooner still grow the buffer, so
// they show with the next publish or with the final flush.
constexpr qint64 kDraftIntervalMs = 90;
// Together with the next constant this keeps a shown estimate between 1.5 s and 30 min, whatever
// the line predicts.
constexpr double kMinEstimateMs = 1500.0;
constexpr double kMaxEstimateMs = 1800000.0;

QString text(const char16_t *literal)
{
    return QString::fromUtf16(literal);
}

/// The transcription mode the service is asked for: speaker detection needs the fast one.
QString cloudMode(const CaptureSettings &settings)
{
    return settings.detectSpeakers ? QStringLiteral("speed") : enumName(settings.cloudAsrMode);
}

// A straight line over the file size: an intercept of 2000 ms and a slope of 0.01 ms per byte give
// 7000 ms for 500000 bytes. Clamping comes before rounding, so a negative or huge prediction is
// brought into range before it becomes an integer.
qint64 estimateMs(const ProEstimateLine &line, qint64 bytes)
{
    const double predicted = line.interceptMs + line.slopePerByte * double(bytes);
    return qint64(std::llround(std::clamp(predicted, kMinEstimateMs, kMaxEstimateMs)));
}

/// What one cloud transcription keeps while it runs; its event handlers share it.
struct CloudRun {
    qint64 generation = 0;
    // Keeps its default value until an answer arrives in time. The upload handler reads it once,
    // at the moment the upload completes.
    CloudEstimates estimates;
    /// Set when the estimates' time is up: a later answer is not shown.
    bool estimatesClosed = false;
    TimerHandle estimateDeadline;
    QString transcript;
    // Stays empty when the request ends without a done event; the statistics inside can be missing
    // too.
    std::optional<ProDone> done;
    // Besides measuring, its running state tells that no complete upload has been seen yet.
    Stopwatch uploadWatch;
    qint64 uploadBytes = 0;
    qint64 uploadMs = 0;
    // The chunk as received, not its delta, because the next chunk is compared with the full text.
    QString lastChunk;
    QStringList chunkDeltas;
};

} // namespace

// A chunk may repeat the previous one and continue it: after "Good morning", the chunk "Good
// morning everyone" yields "everyone". A chunk that does not start with the previous text counts
// as new and is returned whole. An unchanged chunk yields an empty string, which the caller does
// not append.
QString cloudSegmentDelta(const QString &previous, const QString &text)
{
    if (text.startsWith(previous))
        return trimWs(text.mid(previous.size()));
    return trimWs(text);
}

// Ends the on-device work, secures the recording and then either stores it for later or passes it
// to _cloudProcess. The order matters: the upload needs the finished file, and the wish to save
// for later can still arrive while that file is made.
QCoro::Task<void> CaptureController::_stopForCloud(std::shared_ptr<NoteRepository> repository, qint64 generation)
{
    // Keeps the controller alive until the coroutine ends; the waits below would otherwise resume
    // on a bare this pointer.
    const auto self = shared_from_this();
    // Nothing is transcribed on the device: the service makes the transcript.
    m_revealTimer.cancel();
    // The queue is paused before it is emptied, and the generation is checked again because the
    // capture can be replaced during the wait.
    if (m_queue) {
        m_queue->pause();
        auto clearing = m_queue->clearPending();
        co_await std::move(clearing);
        if (!current(generation))
            co_return;
    }
    auto securing = _secureSourceAudio(repository, generation);
    const std::optional<FinalizedAudio> secured = co_await std::move(securing);
    // Two empty cases differ here: no result at all ends the step without a message, while a
    // result without a path is reported as an error.
    if (!secured)
        co_return;
    if (!secured->path) {
        _finishError(text(CaptureTexts::noCloudAudio));
        co_return;
    }
    // Save for later was asked while the audio was encoded.
    if (m_savingForLater) {
        auto persisting = _persistDeferred(repository, generation);
        co_await std::move(persisting);
        co_return;
    }
    auto processing = _cloudProcess(secured->durationMs, *secured->path, repository, generation);
    co_await std::move(processing);
}

// Runs the transcription request and decides what follows. The handlers fill a shared CloudRun
// while the request is awaited; afterwards a refusal goes to _cloudFallback, another failure to
// _finishCloudFailure, and a transcript is stored on a new note and handed to _structureViaCloud.
// The parameters are taken by value because they must outlast the waits.
QCoro::Task<void> CaptureController::_cloudProcess(std::optional<qint64> knownDurationMs, QString audioPath,
                                                   std::shared_ptr<NoteRepository> repository, qint64 generation)
{
    const auto self = shared_from_this();
    const std::shared_ptr<AccountController> account = ref().notifier(accountControllerProvider).shared_from_this();
    // One copy serves the estimates and the request, so a setting changed during the upload cannot
    // make the two disagree about the mode.
    const CaptureSettings chosen = settings();
    // Sets the figures back to zero, so that nothing from an earlier run shows. The zero total
    // also matters further down, where it is read if no progress event ever came.
    publish({.stage = CaptureStage::uploading,
             .shapedDraft = QString(),
             .uploadedBytes = 0,
             .uploadTotalBytes = 0,
             .transcribeEstimateMs = 0,
             .prepEstimateMs = 0,
             .cloudPreparing = false});

    // The handlers own the run but hold the controller weakly: one that fires after the controller
    // is gone fails to lock it and returns.
    const auto run = std::make_shared<CloudRun>();
    run->generation = generation;
    const std::weak_ptr<CaptureController> weak = weak_from_this();

    // The estimates run beside the upload and delay nothing: they show only when they arrived
    // before the upload completed and within their time.
    const std::weak_ptr<CloudRun> weakRun = run;
    // The run owns this timer's handle, so the callback holds the run weakly instead of owning it
    // in turn.
    run->estimateDeadline = Timers::current().singleShot(kEstimateWindow, nullptr, [weakRun] {
        if (const auto open = weakRun.lock())
            open->estimatesClosed = true;
    });
    // The lambda captures nothing and receives everything as parameters. Parameters are copied
    // into the coroutine's frame, whereas captures would live in the temporary lambda object,
    // which is gone once this statement ends while the coroutine still waits.
    runDetached([](std::weak_ptr<CaptureController> weak, std::shared_ptr<CloudRun> run, std::shared_ptr<AccountController> account,
       CaptureSettings settings, QString path) -> QCoro::Task<void> {
        auto estimating = _cloudEstimatesMs(std::move(account), std::move(settings), std::move(path));
        const CloudEstimates estimates = co_await std::move(estimating);
        const auto controller = weak.lock();
        // Storing the estimates publishes nothing. They become visible only if the upload handler
        // finds them when the upload completes.
        if (controller && controller->current(run->generation) && !run->estimatesClosed)
            run->estimates = estimates;
    }(weak, run, account, chosen, audioPath));

    run->uploadWatch.start();
    const ProCancelToken cancel;
    // The serial names this hold, so that the release below cannot drop the token of a later
    // request.
    const quint64 serial = _holdCloudCancel(cancel);

    ProTranscribeHandlers handlers;
    // Publishes the byte counts and, at the first event that reports everything as sent, moves the
    // capture on to transcribing.
    handlers.onUploadProgress = [weak, run](qint64 sent, qint64 total) {
        const auto controller = weak.lock();
        if (!controller || !controller->current(run->generation))
            return;
        controller->publish({.uploadedBytes = sent, .uploadTotalBytes = total});
        // A zero total never counts as complete, and the stopped watch makes this step happen
        // once. With events of 2, 5 and 5 MB out of 5 MB, the second event switches the stage and
        // the third only publishes its counts.
        if (total > 0 && sent >= total && run->uploadWatch.isRunning()) {
            run->uploadWatch.stop();
            run->uploadMs = run->uploadWatch.elapsedMs();
            run->uploadBytes = total;
            controller->m_prepMs = controller->m_postRecordWatch.elapsedMs();
            controller->publish({.stage = CaptureStage::transcribing,
                                 .transcribeEstimateMs = run->estimates.asrMs,
                                 .prepEstimateMs = run->estimates.prepMs,
                                 .cloudPreparing = true,
                                 .cloudTranscriptChunks = QStringList(),
                                 .transcribeChunkIndex = 0,
                                 .transcribeChunkTotal = 0});
        }
    };
    // Only the "transcribing" status ends the preparing phase; other stage names are ignored.
    handlers.onStatus = [weak, run](const QString &stage) {
        const auto controller = weak.lock();
        if (controller && controller->current(run->generation) && stage == u"transcribing")
            controller->publish({.cloudPreparing = false});
    };
    // The index counts from zero and is shown from one: index 2 of 7 shows as 3 of 7. The position
    // is published even when the chunk brought no new text, so the progress still advances.
    handlers.onTranscriptChunk = [weak, run](qint64 index, qint64 total, const QString &chunk) {
        const auto controller = weak.lock();
        if (!controller || !controller->current(run->generation))
            return;
        const QString delta = cloudSegmentDelta(run->lastChunk, chunk);
        run->lastChunk = chunk;
        if (!delta.isEmpty())
            run->chunkDeltas.append(delta);
        controller->publish({.cloudTranscriptChunks = run->chunkDeltas,
                             .transcribeChunkIndex = index + 1,
                             .transcribeChunkTotal = total});
    };
    // This handler and the next need no generation check: they write to the run alone, and the
    // code after the wait checks the generation before it reads them.
    handlers.onTranscript = [run](const QString &transcript) { run->transcript = transcript; };
    handlers.onDone = [run](const ProDone &done) { run->done = done; };

    // C++ does not allow co_await inside a catch block, so the exception is kept here and the
    // fallback is awaited after the block.
    std::exception_ptr failure;
    try {
        auto transcribing = account->processCloudTranscribe(audioPath, cancel, chosen.detectSpeakers,
                                                            knownDurationMs.value_or(0), cloudMode(chosen),
                                                            std::move(handlers));
        co_await std::move(transcribing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Done on success and failure alike, before any early return, so that neither the token nor
    // the timer stays behind.
    _releaseCloudCancel(serial);
    run->estimateDeadline.cancel();
    if (failure) {
        // Cancelling a discarded capture can surface here as a failure; it must not touch the
        // state of the capture that replaced it.
        if (!current(generation))
            co_return;
        // Rethrowing sorts the failure by type. A SyncApiException is an answer the fallback can
        // act on and leaves this optional set; with any other exception it stays empty.
        std::optional<SyncApiException> refusal;
        try {
            std::rethrow_exception(failure);
        } catch (const SyncApiException &error) {
            refusal = error;
        } catch (...) {
        }
        if (!refusal) {
            _finishCloudFailure(QStringLiteral("transcribe"), failure);
            co_return;
        }
        EventLog::log(QStringLiteral("capture.cloud-fallback"),
                      QStringLiteral("transcribe %1 %2").arg(refusal->status()).arg(refusal->error()));
        auto falling = _cloudFallback(repository, generation, *refusal);
        co_await std::move(falling);
        co_return;
    }
    if (!current(generation))
        co_return;

    // No progress event reported a complete upload: the whole request counts as the upload.
    if (run->uploadWatch.isRunning()) {
        run->uploadWatch.stop();
        run->uploadMs = run->uploadWatch.elapsedMs();
        // The last published total, which is still zero when no progress event came at all.
        run->uploadBytes = state().uploadTotalBytes;
        if (m_prepMs == 0)
            m_prepMs = m_postRecordWatch.elapsedMs();
    }
    // A transcript of nothing but white space counts as no speech and ends here, before the note
    // is updated.
    if (trimWs(run->transcript).isEmpty()) {
        _finishError(text(CaptureTexts::noSpeech));
        co_return;
    }

    // Empty when there was no done event or it carried no statistics; the steps below accept both.
    const std::optional<Json> transcriptionStats = run->done ? run->done->stats : std::nullopt;
    // A note processed again keeps everything until the final update; a new one keeps its
    // transcript now, so that a failed structuring leaves a note that can be finished.
    if (m_noteId && !m_retranscribing) {
        NoteUpdate transcribed;
        transcribed.rawTranscript = run->transcript;
        transcribed.pending = true;
        // The service's figure fills in only for a duration that is unknown or zero; one measured
        // on the device is never replaced here.
        if (!knownDurationMs || *knownDurationMs < 1) {
            if (const std::optional<qint64> serverMs = _serverAudioDurationMs(transcriptionStats))
                transcribed.audioDurationMs = serverMs;
        }
        auto updating = repository->updateNote(*m_noteId, std::move(transcribed));
        co_await std::move(updating);
        if (!current(generation))
            co_return;
    }

    // The note's id goes along as a copy, so the structuring keeps writing to this note even if
    // the member changes meanwhile.
    auto structuring = _structureViaCloud(transcriptionStats, audioPath, m_noteId, repository, generation,
                                          run->transcript, run->uploadBytes, run->uploadMs);
    co_await std::move(structuring);
}

// Runs without a controller, so it may outlive the capture. A failed request becomes empty
// estimates instead of an exception. The line is chosen by the same cloudMode as the request, so
// speaker detection uses the speed line whatever mode is set.
QCoro::Task<CloudEstimates> CaptureController::_cloudEstimatesMs(std::shared_ptr<AccountController> account,
                                                                 CaptureSettings settings, QString audioPath)
{
    const qint64 bytes = QFileInfo(audioPath).size();
    // QFileInfo reports size 0 for a missing file, so neither a missing nor an empty recording
    // causes a request.
    if (bytes < 1)
        co_return CloudEstimates{};
    try {
        auto asking = account->proEstimate();
        const ProEstimate lines = co_await std::move(asking);
        const ProEstimateLine &asrLine = cloudMode(settings) == u"accuracy" ? lines.accuracy : lines.speed;
        co_return CloudEstimates{estimateMs(asrLine, bytes), estimateMs(lines.prep, bytes)};
    } catch (...) {
        // Without estimates the progress shows without times.
    }
    co_return CloudEstimates{};
}

// Reads "audioSeconds" and turns it into whole milliseconds: 12.3456 becomes 12346. Missing,
// non-numeric, zero or negative values give no duration.
std::optional<qint64> CaptureController::_serverAudioDurationMs(const std::optional<Json> &stats)
{
    if (!stats || !stats->is_object())
        return std::nullopt;
    const auto found = stats->find("audioSeconds");
    if (found == stats->end() || !found->is_number())
        return std::nullopt;
    const double seconds = found->get<double>();
    // Written as a negation so that NaN, for which every comparison is false, is rejected as well.
    if (!(seconds > 0))
        return std::nullopt;
    return qint64(std::llround(seconds * 1000.0));
}

// Streams the structured text into a buffer, shows it as a throttled draft and, once the reply is
// complete, parses the whole buffer and writes the note in one update. Without a note id nothing
// is stored, but the capture still finishes as done. The upload figures are only passed through to
// the statistics.
QCoro::Task<void> CaptureController::_structureViaCloud(std::optional<Json> transcriptionStats, QString audioPath,
                                                        std::optional<QString> noteId,
                                                        std::shared_ptr<NoteRepository> repository, qint64 generation,
                                                        QString transcript, qint64 uploadBytes, qint64 uploadMs)
{
    const auto self = shared_from_this();
    const std::shared_ptr<AccountController> account = ref().notifier(accountControllerProvider).shared_from_this();
    publish({.stage = CaptureStage::structuring, .shapedDraft = QString()});
    // Shared with the handler, which could otherwise refer to a local variable after this
    // coroutine has ended.
    const auto buffer = std::make_shared<QString>();
    const auto done = std::make_shared<std::optional<ProDone>>();
    const ProCancelToken cancel;
    const quint64 serial = _holdCloudCancel(cancel);
    _beginDraftStream();

    const std::weak_ptr<CaptureController> weak = weak_from_this();
    ProStructureHandlers handlers;
    // The token is appended in every case; whether the draft may still be shown is decided in
    // _feedCloudDraft.
    handlers.onToken = [weak, buffer, generation](const QString &token) {
        buffer->append(token);
        if (const auto controller = weak.lock())
            controller->_feedCloudDraft(*buffer, generation);
    };
    handlers.onDone = [done](const ProDone &record) { *done = record; };

    // Read once before the request, so the note is stored with the style it was written in even if
    // the state's style changes while the reply streams.
    const NoteStyle style = state().style;
    std::exception_ptr failure;
    try {
        auto streaming = account->processCloudStructure(transcript, enumName(style),
                                                        enumName(settings().cloudProseStrength), false, cancel,
                                                        std::move(handlers));
        co_await std::move(streaming);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tokens that came within the last interval have not been shown yet. This also runs after a
    // failure, so the draft shows everything received.
    _flushDraft(*buffer, generation);
    _releaseCloudCancel(serial);
    if (failure) {
        if (!current(generation))
            co_return;
        std::optional<SyncApiException> refusal;
        try {
            std::rethrow_exception(failure);
        } catch (const SyncApiException &error) {
            refusal = error;
        } catch (...) {
        }
        // As in the transcription step, only a refusal of the service leads to the fallback that
        // keeps a new note pending.
        if (!refusal) {
            _finishCloudFailure(QStringLiteral("structure"), failure);
            co_return;
        }
        EventLog::log(QStringLiteral("capture.cloud-fallback"),
                      QStringLiteral("structure %1 %2").arg(refusal->status()).arg(refusal->error()));
        auto falling = _cloudShapeFallback(repository, generation, *refusal);
        co_await std::move(falling);
        co_return;
    }
    if (!current(generation))
        co_return;

    publish({.stage = CaptureStage::saving});
    // Parsing waits for the complete reply, since a partial one can end in the middle of a
    // Markdown construct.
    const ParsedMarkdown parsed = parseMarkdown(sanitizeGeneratedText(trimWs(*buffer)));
    const SummaryResult summary = parseSummary(*done ? (*done)->summary : QString());
    // A note processed again keeps its title if one was kept; otherwise the title is composed from
    // the summary and the text.
    const QString title = m_retranscribing && m_keptTitle ? *m_keptTitle : _composeTitle(summary.title, parsed.title);

    // The structuring's figures win over the transcription's.
    Json merged = Json::object();
    // The transcription's object is the base and the structuring's keys are written over it: {a:
    // 1, b: 2} and {b: 3} give {a: 1, b: 3}. Anything that is not an object is passed over.
    if (transcriptionStats && transcriptionStats->is_object())
        merged = *transcriptionStats;
    if (*done && (*done)->stats && (*done)->stats->is_object()) {
        for (const auto &[key, value] : (*done)->stats->items())
            merged[key] = value;
    }
    std::optional<CaptureStats> stats;
    if (!merged.empty())
        stats = CaptureStats::fromCloud(merged, m_prepMs, m_postRecordWatch.elapsedMs(), uploadBytes, uploadMs);

    if (!current(generation))
        co_return;
    if (noteId) {
        NoteUpdate finished;
        finished.title = title;
        finished.blocks = parsed.blocks;
        finished.style = style;
        // With summaries turned off the field is set to an empty list, not left unset.
        finished.summary = settings().generateSummaries ? summary.lines : QStringList();
        finished.rawTranscript = transcript;
        finished.captureStats = stats;
        finished.pending = false;
        auto updating = repository->updateNote(*noteId, std::move(finished));
        co_await std::move(updating);
        if (!current(generation))
            co_return;
    }
    // The service has the audio it needed; the note no longer does unless the user keeps it.
    if (m_dropAudioAfterCloud) {
        // The recording goes only after the finished note was written: if that update throws, this
        // point is not reached and the audio is still there.
        if (noteId) {
            try {
                auto deleting = repository->deleteNoteAudio(*noteId);
                co_await std::move(deleting);
            } catch (...) {
                // The note is complete; a recording left behind is swept with the media later.
            }
        }
        _deleteFileQuietly(audioPath);
        if (!current(generation))
            co_return;
    }
    _finishDone(noteId, title);
}

// Takes the failures that are not a SyncApiException, from either step. The general message comes
// first and the error's own text on the line below it; the log receives the step and the error's
// type.
void CaptureController::_finishCloudFailure(const QString &step, std::exception_ptr error)
{
    EventLog::log(QStringLiteral("capture.cloud-fallback"), step + u' ' + errorTypeName(error));
    _finishError(text(CaptureTexts::cloudFailed) + u'\n' + errorMessage(error));
}

// Handles a refused transcription. A note being processed again is left as it is and only an error
// shows. A new note becomes pending with a body that names the reason, and is written before the
// outcome is signalled.
QCoro::Task<void> CaptureController::_cloudFallback(std::shared_ptr<NoteRepository> repository, qint64 generation,
                                                    SyncApiException error)
{
    const auto self = shared_from_this();
    if (!current(generation))
        co_return;
    // The cap is tested before busy and busy before offline, here and in the signals below, so the
    // text in the note and the message on screen agree. Status 0 is treated as offline.
    const bool cap = error.isProCapReached();
    const bool busy = error.isProBusy();
    const bool offline = error.status() == 0;
    if (m_retranscribing) {
        _finishError(text(cap      ? CaptureTexts::cloudCapReached
                          : busy   ? CaptureTexts::cloudBusyRetry
                          : offline ? CaptureTexts::cloudOffline
                                    : CaptureTexts::cloudUnchanged));
        co_return;
    }
    const QString title = text(CaptureTexts::voiceNoteTitle);
    if (m_noteId) {
        NoteUpdate kept;
        kept.title = title;
        kept.pending = true;
        if (cap)
            kept.blocks = CaptureTexts::body(CaptureTexts::capPendingBody);
        else if (busy)
            kept.blocks = CaptureTexts::body(CaptureTexts::busyPendingBody);
        else
            kept.blocks = QList<NoteBlock>{
                NoteBlock{QString(), NoteBlockType::paragraph,
                          text(offline ? CaptureTexts::cloudOffline : CaptureTexts::cloudCouldNotFinish)
                              + text(CaptureTexts::transcriptionFailedTail),
                          0}};
        auto updating = repository->updateNote(*m_noteId, std::move(kept));
        co_await std::move(updating);
        if (!current(generation))
            co_return;
    }
    // Cap and busy end in the error stage with their own flags. Other refusals end as done, with
    // the pending note as the result.
    if (cap)
        _signalCapReached();
    else if (busy)
        _signalCloudBusy(error.isProBusyGlobal());
    else
        _finishDone(m_noteId, title);
}

// Handles a refused structuring. The transcript was already stored on a new note by _cloudProcess,
// so this update sets just the body and the pending mark. A busy service has no case of its own
// here and is handled like other refusals.
QCoro::Task<void> CaptureController::_cloudShapeFallback(std::shared_ptr<NoteRepository> repository,
                                                         qint64 generation, SyncApiException error)
{
    const auto self = shared_from_this();
    if (!current(generation))
        co_return;
    const bool cap = error.isProCapReached();
    if (m_retranscribing) {
        _finishError(text(cap ? CaptureTexts::cloudCapReached : CaptureTexts::cloudUnchanged));
        co_return;
    }
    if (m_noteId) {
        NoteUpdate kept;
        kept.pending = true;
        kept.blocks = CaptureTexts::body(cap ? CaptureTexts::capShapePendingBody : CaptureTexts::shapePendingBody);
        auto updating = repository->updateNote(*m_noteId, std::move(kept));
        co_await std::move(updating);
        if (!current(generation))
            co_return;
    }
    if (cap)
        _signalCapReached();
    else
        _finishDone(m_noteId, text(CaptureTexts::processingTitle));
}

// Ends the capture in the error stage. The notes are refreshed first because the pending note was
// just written, and the active note is cleared from the state. In the background the processing
// service is stopped and a failure notification appears instead.
void CaptureController::_signalCloudBusy(bool global)
{
    if (!mounted())
        return;
    refreshNotesRef(ref());
    CaptureStateChanges busy{.stage = CaptureStage::error,
                             .error = text(global ? CaptureTexts::cloudBusyGlobal : CaptureTexts::cloudBusyUser),
                             .cloudBusy = true,
                             .cloudBusyGlobal = global};
    busy.clearActiveNote = true;
    publish(busy);
    if (m_backgrounded) {
        runDetached(ProcessingService::stop());
        runDetached(CaptureNotifications::showFailed());
    }
}

// Follows the same order as _signalCloudBusy, but sets capReached, so the state tells a used-up
// allowance from a busy service.
void CaptureController::_signalCapReached()
{
    if (!mounted())
        return;
    refreshNotesRef(ref());
    CaptureStateChanges cap{.stage = CaptureStage::error,
                            .error = text(CaptureTexts::cloudCapReached),
                            .capReached = true};
    cap.clearActiveNote = true;
    publish(cap);
    if (m_backgrounded) {
        runDetached(ProcessingService::stop());
        runDetached(CaptureNotifications::showFailed());
    }
}

// The first non-empty title wins: the summary's, then the one from the Markdown, then the default
// text. Whichever it is then passes through conciseTitle.
QString CaptureController::_composeTitle(const QString &summaryTitle, const QString &markdownTitle)
{
    QString title = summaryTitle;
    if (title.isEmpty())
        title = markdownTitle;
    if (title.isEmpty())
        title = text(CaptureTexts::newNoteTitle);
    return conciseTitle(title);
}

// Must run before the first token. It restarts the clock and puts the last draft 1000 ms before
// it, so the first token at 0 ms already exceeds the 90 ms interval.
void CaptureController::_beginDraftStream()
{
    m_draftWatch.reset();
    m_draftWatch.start();
    // The first token shows at once.
    m_lastDraftMs = -1000;
}

// Tokens at 0, 40, 89 and 95 ms lead to drafts at 0 and 95 ms. Nothing is lost by skipping, as the
// buffer holds the whole text so far.
void CaptureController::_feedCloudDraft(const QString &buffer, qint64 generation)
{
    if (!current(generation))
        return;
    const qint64 now = m_draftWatch.elapsedMs();
    if (now - m_lastDraftMs < kDraftIntervalMs)
        return;
    m_lastDraftMs = now;
    publish({.shapedDraft = buffer});
}

// Ignores the interval, unlike _feedCloudDraft, so the last tokens are shown too.
void CaptureController::_flushDraft(const QString &buffer, qint64 generation)
{
    if (current(generation))
        publish({.shapedDraft = buffer});
}

// Stores the token so that a discard can cancel the running request, and returns the serial that
// _releaseCloudCancel needs.
quint64 CaptureController::_holdCloudCancel(const ProCancelToken &token)
{
    // At most one request runs: an older one still held is cancelled first.
    _cancelCloud();
    m_cloudCancel = token;
    return ++m_cloudCancelSerial;
}

// If one request holds serial 4 and a newer one serial 5, the late release of 4 leaves the newer
// token in place. After _cancelCloud the slot is empty and this does nothing.
void CaptureController::_releaseCloudCancel(quint64 serial)
{
    if (m_cloudCancel && m_cloudCancelSerial == serial)
        m_cloudCancel.reset();
}

void CaptureController::_cancelCloud()
{
    // The slot is emptied before cancelling, so a call that comes back here during cancel() finds
    // no token and does not cancel twice.
    if (std::optional<ProCancelToken> token = std::exchange(m_cloudCancel, std::nullopt))
        token->cancel();
}

} // namespace orvane
