#include "core/media/source_audio_recovery.h"

#include "core/app/app_folders.h"
#include "core/data/notes/note_repository.h"
#include "core/media/source_audio.h"
#include "core/media/wav.h"
#include "platform/media/media_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvane {

namespace {

// Writes the tee as a WAV recording on the note; removes that WAV again when anything fails, so
// that only the tee holds the audio until the next attempt.
QCoro::Task<void> attachSalvagedRecording(NoteRepository &repository, QString teePath, QString noteId, qint64 size)
{
    if (!QDir().mkpath(audioDir()))
        throw MediaException(QStringLiteral("The audio folder could not be created."));
    const QString wavPath = newRecordingPath(QStringLiteral("wav"));
    try {
        auto converting = pcmFileToWav(teePath, wavPath);
        co_await converting;
        NoteUpdate changes;
        changes.title = QStringLiteral("Voice note");
        changes.audioPath = wavPath;
        changes.audioDurationMs = pcmDurationMs(size);
        auto updating = repository.updateNote(noteId, std::move(changes));
        co_await updating;
    } catch (...) {
        QFile::remove(wavPath);
        throw;
    }
}

} // namespace

QCoro::Task<void> _salvageTee(NoteRepository &repository, QString teePath, QString noteId)
{
    const qint64 size = QFileInfo(teePath).size();
    std::optional<Note> note;
    if (size > 0) {
        auto reading = repository.getNote(noteId);
        note = co_await reading;
    }
    const bool hasRecording = note && note->audioPath && !note->audioPath->isEmpty();
    if (note && note->pending && !hasRecording) {
        auto attaching = attachSalvagedRecording(repository, teePath, noteId, size);
        co_await attaching;
    }
    QFile::remove(teePath);
}

QCoro::Task<void> recoverPendingSourceAudio(NoteRepository &repository)
{
    QList<PendingTeeFile> tees;
    try {
        tees = listPendingTeeFiles();
    } catch (...) {
        co_return;
    }
    for (const PendingTeeFile &tee : std::as_const(tees)) {
        try {
            auto salvaging = _salvageTee(repository, tee.path, tee.noteId);
            co_await salvaging;
        } catch (...) {
            // The tee stays on disk and is tried again at the next start.
        }
    }
}

QCoro::Task<bool> recoverPendingSourceAudioFor(NoteRepository &repository, QString noteId)
{
    QString teePath;
    try {
        teePath = pendingSourcePath(noteId);
        const QFileInfo tee(teePath);
        if (!tee.isFile() || tee.size() <= 0)
            co_return false;
    } catch (...) {
        co_return false;
    }
    try {
        auto salvaging = _salvageTee(repository, teePath, noteId);
        co_await salvaging;
    } catch (...) {
        // The tee stays for a later attempt; the caller only learns that there was audio.
    }
    co_return true;
}

} // namespace orvane
