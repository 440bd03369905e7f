// What is left of a capture that the user does not let finish. Save for later keeps the
// recording on a dated pending note, to be generated later; discard removes the note and the
// audio that the capture made. Both move the generation on (directly or through the stop), so
// every step of the old capture still running ends without effect at its next check.

#include "features/capture/capture_controller.h"

#include "core/app/processing_service.h"
#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/sync/kept_audio_path.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/time/clock.h"
#include "platform/time/local_time.h"

#include <array>

namespace orvane {

namespace {

QString text(const char16_t *literal)
{
    return QString::fromUtf16(literal);
}

} // namespace

QCoro::Task<void> CaptureController::deferProcessing()
{
    const auto self = shared_from_this();
    // A regeneration or an import into an existing note is never deferred.
    if (!mounted() || !m_ownsNote)
        co_return;
    const CaptureStage stage = state().stage;

    // While recording: the stop sees the flag before it processes anything.
    if (stage == CaptureStage::recording) {
        m_savingForLater = true;
        publish({.savingForLater = true});
        auto stopping = stop();
        co_await std::move(stopping);
        co_return;
    }
    if (!stageIsProcessing(stage))
        co_return;

    // While this capture's audio is being encoded: the stop stores the note once the audio is kept.
    if (m_encodingGeneration == m_generation) {
        m_savingForLater = true;
        publish({.savingForLater = true});
        co_return;
    }

    // Later: the work under way stops at its next generation check.
    const qint64 generation = ++m_generation;
    _cancelCloud();
    m_backgrounded = false;
    runDetached(ProcessingService::stop());
    auto cancelling = cancel();
    co_await std::move(cancelling);
    if (!current(generation))
        co_return;
    std::exception_ptr failure;
    try {
        auto opening = ref().readFuture(noteRepositoryProvider);
        const std::shared_ptr<NoteRepository> repository = co_await std::move(opening);
        auto persisting = _persistDeferred(repository, generation);
        co_await std::move(persisting);
    } catch (...) {
        failure = std::current_exception();
    }
    // As a failed stop: the note keeps its recording through the failed-capture clean-up.
    if (failure)
        _failStop(failure, generation);
}

QCoro::Task<void> CaptureController::_saveDeferred(std::shared_ptr<NoteRepository> repository, qint64 generation)
{
    const auto self = shared_from_this();
    auto securing = _secureSourceAudio(repository, generation);
    const std::optional<FinalizedAudio> secured = co_await std::move(securing);
    if (!secured)
        co_return;
    // Also when nothing was recorded: the note then has no audio.
    auto persisting = _persistDeferred(repository, generation);
    co_await std::move(persisting);
}

QCoro::Task<void> CaptureController::_persistDeferred(std::shared_ptr<NoteRepository> repository, qint64 generation)
{
    const auto self = shared_from_this();
    if (!current(generation))
        co_return;
    const QString title = _deferredTitle();
    const std::optional<QString> noteId = m_noteId;
    if (noteId) {
        // The note keeps its audio, its duration and any transcript already stored.
        NoteUpdate deferred;
        deferred.title = title;
        deferred.pending = true;
        deferred.blocks = CaptureTexts::body(CaptureTexts::deferredBody);
        auto updating = repository->updateNote(*noteId, std::move(deferred));
        co_await std::move(updating);
        if (!current(generation))
            co_return;
    }
    m_savingForLater = false;
    _finishDone(noteId, title);
}

QString CaptureController::_deferredTitle()
{
    static constexpr std::array<const char *, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime now = localDateTime(Clock::current().nowMicros());
    const int hour = now.time().hour();
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    return text(CaptureTexts::deferredTitlePrefix)
           + QStringLiteral("%1 %2, %3:%4 %5")
                 .arg(QLatin1String(months[std::size_t(now.date().month() - 1)]))
                 .arg(now.date().day())
                 .arg(hour12)
                 .arg(now.time().minute(), 2, 10, QLatin1Char('0'))
                 .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QCoro::Task<void> CaptureController::discard()
{
    const auto self = shared_from_this();
    if (!mounted())
        co_return;
    const qint64 generation = ++m_generation;
    _cancelCloud();
    m_backgrounded = false;
    m_savingForLater = false;
    runDetached(ProcessingService::stop());
    auto cancelling = cancel();
    co_await std::move(cancelling);
    // A capture started meanwhile owns the note and the state now.
    if (!current(generation))
        co_return;
    auto deleting = _deleteCurrentNote();
    co_await std::move(deleting);
    if (!current(generation))
        co_return;
    _releaseModels();
    _releaseExtractedTemp();
    setState(CaptureState());
}

QCoro::Task<void> CaptureController::_deleteCurrentNote()
{
    const auto self = shared_from_this();
    const std::optional<QString> noteId = std::exchange(m_noteId, std::nullopt);
    const bool created = std::exchange(m_ownsNote, false);
    // A note that the capture did not create is never deleted.
    if (!noteId || !created)
        co_return;
    try {
        auto opening = ref().readFuture(noteRepositoryProvider);
        const std::shared_ptr<NoteRepository> repository = co_await std::move(opening);
        auto reading = repository->getNote(*noteId);
        const std::optional<Note> note = co_await std::move(reading);
        // Only a recording inside the audio folders is the capture's own to delete.
        std::optional<QString> audio;
        if (note && note->audioPath && !note->audioPath->isEmpty()) {
            auto resolving = resolveKeptAudioPath(*note->audioPath);
            audio = co_await std::move(resolving);
        }
        auto deleting = repository->deleteNote(*noteId);
        co_await std::move(deleting);
        _deleteFileQuietly(audio);
    } catch (...) {
        // The capture is abandoned either way; a note left behind is pruned at the next start.
    }
    if (mounted())
        refreshNotesRef(ref());
}

} // namespace orvane
