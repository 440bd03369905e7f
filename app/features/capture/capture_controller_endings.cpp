// The ways a capture ends, and what survives it: the common done and error endings, the
// recording side's cancellation, the clean-up of a failed capture's note, and the small file
// utilities the whole controller uses.

#include "features/capture/capture_controller.h"

#include "core/app/capture_notifications.h"
#include "core/app/event_log.h"
#include "core/app/processing_service.h"
#include "core/app/recording_service.h"
#include "core/app/run_detached.h"
#include "core/app/taskbar_service.h"
#include "core/data/note_repository_provider.h"
#include "core/media/source_audio_recovery.h"
#include "core/media/source_tee.h"
#include "core/pipeline/model_service.h"
#include "core/sync/kept_audio_path.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/text/trim.h"

#include <QFile>

namespace orvane {

QCoro::Task<void> CaptureController::cancel()
{
    const auto self = shared_from_this();
    // A capture started while this runs owns the recording side from then on.
    const qint64 generation = m_generation;
    m_clockTimer.cancel();
    _unfollowRecorder();
    auto unmarking = TaskbarService::setRecording(false);
    co_await std::move(unmarking);
    if (!current(generation))
        co_return;
    m_revealTimer.cancel();
    m_micSubscription.cancel();

    if (const auto recorder = m_recorder) {
        bool running = state().paused;
        if (!running) {
            try {
                auto asking = recorder->isRecording();
                running = co_await std::move(asking);
            } catch (...) {
                running = false;
            }
        }
        if (running) {
            try {
                auto stopping = recorder->stop();
                co_await std::move(stopping);
            } catch (...) {
                // A recorder that cannot stop is replaced or disposed later; the capture ends anyway.
            }
        }
        if (!current(generation))
            co_return;
    }
    auto resetting = _resetRecorder();
    co_await std::move(resetting);
    auto stopping = RecordingService::stop();
    co_await std::move(stopping);
    if (!current(generation))
        co_return;
    _discardSourceAudio();
    if (m_queue) {
        m_queue->pause();
        auto clearing = m_queue->clearPending();
        co_await std::move(clearing);
    }
}

void CaptureController::_finishDone(const std::optional<QString> &noteId, const QString &title)
{
    if (!mounted())
        return;
    _releaseModels();
    _releaseExtractedTemp();
    CaptureStateChanges done{.stage = CaptureStage::done};
    done.savedNoteId = noteId;
    done.clearActiveNote = true;
    publish(done);
    m_noteId.reset();
    refreshNotesRef(ref());
    if (m_backgrounded) {
        runDetached(ProcessingService::stop());
        runDetached(CaptureNotifications::showReady(title));
    }
}

void CaptureController::_finishError(const QString &message, const std::optional<QString> &title)
{
    if (!mounted())
        return;
    QString detail = captureStageName(state().stage) + u' ';
    if (title)
        detail += *title + QStringLiteral(": ");
    EventLog::log(QStringLiteral("capture.failed"), detail + message);

    _releaseModels();
    _releaseExtractedTemp();
    const std::optional<QString> created = m_ownsNote ? m_noteId : std::nullopt;
    CaptureStateChanges ending{.stage = CaptureStage::error, .error = message};
    ending.errorTitle = title;
    ending.clearActiveNote = true;
    publish(ending);
    m_noteId.reset();
    m_ownsNote = false;
    if (m_backgrounded) {
        runDetached(ProcessingService::stop());
        runDetached(CaptureNotifications::showFailed());
    }
    auto cleaning = _cleanupFailedPlaceholder(created);
}

QCoro::Task<void> CaptureController::_cleanupFailedPlaceholder(std::optional<QString> noteId)
{
    const auto self = shared_from_this();
    if (noteId && mounted()) {
        try {
            auto opening = ref().readFuture(noteRepositoryProvider);
            const std::shared_ptr<NoteRepository> repository = co_await std::move(opening);
            auto reading = repository->getNote(*noteId);
            const std::optional<Note> note = co_await std::move(reading);
            // A note with a transcript stays pending as it is, so that it can still be finished.
            if (note && trimWs(note->rawTranscript.value_or(QString())).isEmpty()) {
                bool survives = false;
                if (note->audioPath && !note->audioPath->isEmpty()) {
                    auto resolving = resolveKeptAudioPath(*note->audioPath);
                    const std::optional<QString> kept = co_await std::move(resolving);
                    survives = kept.has_value();
                }
                bool salvaged = false;
                if (!survives) {
                    auto salvaging = recoverPendingSourceAudioFor(*repository, *noteId);
                    salvaged = co_await std::move(salvaging);
                    if (salvaged) {
                        auto rereading = repository->getNote(*noteId);
                        const std::optional<Note> again = co_await std::move(rereading);
                        survives = again && again->audioPath && !again->audioPath->isEmpty();
                    }
                }
                if (survives) {
                    NoteUpdate changes;
                    changes.title = QString::fromUtf16(CaptureTexts::voiceNoteTitle);
                    changes.pending = true;
                    changes.blocks = CaptureTexts::body(CaptureTexts::failedCaptureBody);
                    auto updating = repository->updateNote(*noteId, std::move(changes));
                    co_await std::move(updating);
                } else if (!salvaged) {
                    // Nothing of the recording is left. The stored audio path named no kept file
                    // (resolveKeptAudioPath found none), so there is no file to delete with it: a
                    // path outside the audio folders is never deleted.
                    auto deleting = repository->deleteNote(*noteId);
                    co_await std::move(deleting);
                }
            }
        } catch (...) {
            // The capture has ended either way; a note left behind is pruned at the next start.
        }
    }
    if (mounted())
        refreshNotesRef(ref());
}

void CaptureController::_releaseModels()
{
    if (auto models = std::exchange(m_models, nullptr))
        runDetached(models->release());
}

void CaptureController::_discardSourceAudio()
{
    const std::optional<QString> path = std::exchange(m_teePath, std::nullopt);
    if (auto tee = std::move(m_teeSink))
        tee->discard();
    if (path && QFile::exists(*path))
        QFile::remove(*path);
}

void CaptureController::_releaseExtractedTemp()
{
    _deleteFileQuietly(std::exchange(m_extractedSource, std::nullopt));
    _deleteFileQuietly(std::exchange(m_extractedWav, std::nullopt));
}

void CaptureController::_deleteFileQuietly(const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return;
    QFile::remove(*path);
}

} // namespace orvane
