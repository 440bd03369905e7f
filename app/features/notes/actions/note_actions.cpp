/*
 * Runs the commands of a single note as coroutines: duplicating it, copying or exporting its text,
 * and exporting or deleting its recording. Commands that export text or delete audio first read
 * the note again, since the caller's copy may be out of date. An export has its source file ready
 * before it asks for a place, then copies it there on a worker thread; dismissing the file dialog
 * ends the command without a toast. File failures reach the caller as NoteExportException.
 * Commands that change the store finish by refreshing the note data.
 */
#include "features/notes/actions/note_actions.h"

#include "core/app/app_folders.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/print/attachment_sources.h"
#include "core/sync/audio_backup_paths.h"
#include "core/sync/kept_audio_path.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/notes/actions/audio_backup_hook.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace orvane {

namespace {

using namespace std::chrono_literals;

QCoro::Task<std::shared_ptr<NoteRepository>> repositoryOf(ProviderContainer &container)
{
    auto loading = container.readFuture(noteRepositoryProvider);
    std::shared_ptr<NoteRepository> repository = co_await loading;
    co_return repository;
}

// The note as the store holds it now, or none when it has gone.
QCoro::Task<std::optional<Note>> reread(ProviderContainer &container, QString noteId)
{
    auto loading = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto reading = repository->getNote(noteId);
    std::optional<Note> note = co_await reading;
    co_return note;
}

// Missing files and folders are passed over, and a failed removal is not reported, so callers can
// go on with the rest of their cleanup.
void removeQuietly(const QString &path)
{
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

// Copies `source` over `target` through "<target>.part" and a rename, so that a failed copy never
// leaves a half file under the chosen name. Runs on a worker; the error's text, or none.
std::optional<QString> copyIntoPlace(const QString &source, const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    // QFile::copy refuses to overwrite, so a .part file left by an interrupted export would block
    // each later one to the same name.
    QFile::remove(part);
    if (!QFile::copy(source, part)) {
        QFile::remove(part);
        return QStringLiteral("Could not write %1").arg(part);
    }
    std::error_code error;
    // This rename replaces an existing target, whereas QFile::rename would fail on one. The .part
    // file lies beside the target, so no move between file systems is needed, and an existing file
    // keeps its content until the new copy is complete.
    std::filesystem::rename(part.toStdString(), target.toStdString(), error);
    if (error) {
        QFile::remove(part);
        return QStringLiteral("Could not save %1: %2").arg(target, QString::fromStdString(error.message()));
    }
    return std::nullopt;
}

// The paths are taken by value so that they live in the coroutine frame while the worker runs. The
// worker returns its error as text, which becomes an exception on the awaiting side.
QCoro::Task<void> copyFile(QString source, QString target)
{
    auto copying = QtConcurrent::run(copyIntoPlace, source, target);
    const std::optional<QString> error = co_await copying;
    if (error)
        throw NoteExportException(*error);
}

void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw NoteExportException(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = text.toUtf8();
    // The flush brings out errors of buffered data, such as a full disk, which would otherwise
    // surface only when the destructor closes the file and go unnoticed.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw NoteExportException(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

// Despite the name, this discards the archive: pending entries are dropped and nothing is written.
// An exception thrown while entries are being added therefore leaves no partial archive.
struct ZipCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

QString zipError(zip_t *archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

} // namespace

QString _safeName(const QString &title, const QString &fallback)
{
    // Anything but ASCII letters, digits, spaces, underscores and hyphens is dropped, path
    // separators and dots included: "Q3: plan/draft" becomes "Q3 plandraft". A title written
    // wholly in another script ends up empty and gets the fallback.
    static const QRegularExpression kNotAllowed(QStringLiteral("[^A-Za-z0-9 _-]"));
    QString name = title;
    name.remove(kNotAllowed);
    name = name.trimmed();
    return name.isEmpty() ? fallback : name;
}

QString _audioExtension(const QString &path)
{
    // Only the file name's own dot counts: a dot in a folder name would give a suggested name
    // with a path in it.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    // The length counts the dot, so at most five characters may follow it: "take.opus" gives
    // ".opus", while "take.recording" falls back to ".m4a". Without a dot the index is -1, which
    // is never greater than the slash index, so that case falls back too.
    if (dot > slash && path.size() - dot <= 6)
        return path.mid(dot);
    return QStringLiteral(".m4a");
}

void _exportToast(const QString &message)
{
    showOrvaneToast(message, {.duration = 1600ms});
}

void writeNoteArchive(const QString &zipPath, const QString &markdownName, const QString &text,
                      const QMap<QString, QString> &sources)
{
    int errorCode = 0;
    // Truncating makes an existing file at this path count as empty, so no old entries are carried
    // into the new archive.
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode));
    if (!archive) {
        // There is no archive to ask for the error text yet, so the bare code is turned into a
        // message through a temporary error object. The text is copied before that object is
        // released.
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw NoteExportException(QStringLiteral("Could not create %1: %2").arg(zipPath, reason));
    }
    // libzip reads the buffer when the archive is closed, so it must live until then.
    const QByteArray markdown = text.toUtf8();
    // The final 0 tells libzip not to free the buffer, which remains owned by the byte array.
    zip_source_t *markdownSource
        = zip_source_buffer(archive.get(), markdown.constData(), zip_uint64_t(markdown.size()), 0);
    if (!markdownSource
        || zip_file_add(archive.get(), markdownName.toUtf8().constData(), markdownSource, ZIP_FL_ENC_UTF_8) < 0) {
        // libzip takes over a source only when adding it succeeds; after a failure it still
        // belongs to the caller and would leak.
        if (markdownSource)
            zip_source_free(markdownSource);
        throw NoteExportException(QStringLiteral("Could not add %1: %2").arg(markdownName, zipError(archive.get())));
    }
    for (auto [entry, file] : sources.asKeyValueRange()) {
        // Start 0 and length -1 take the whole file. Its data is read when the archive is closed,
        // so the file has to remain on disk until then.
        zip_source_t *source = zip_source_file(archive.get(), QFile::encodeName(file).constData(), 0, -1);
        if (!source || zip_file_add(archive.get(), entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            if (source)
                zip_source_free(source);
            throw NoteExportException(QStringLiteral("Could not add %1: %2").arg(entry, zipError(archive.get())));
        }
    }
    // A successful zip_close frees the archive, so the smart pointer must give it up first or it
    // would be freed twice. After a failed close it still exists and is discarded here, once its
    // error text has been copied.
    zip_t *open = archive.release();
    if (zip_close(open) < 0) {
        const QString reason = zipError(open);
        zip_discard(open);
        throw NoteExportException(QStringLiteral("Could not write %1: %2").arg(zipPath, reason));
    }
}

QCoro::Task<void> duplicateNote(ProviderContainer &container, Note note)
{
    auto loading = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto copying = repository->duplicateNote(note.id);
    const std::optional<QString> copy = co_await copying;
    // Without a copy the store has not gained a note, so there is nothing to refresh.
    if (!copy)
        co_return;
    refreshNotesContainer(container);
}

QCoro::Task<void> copyNoteMarkdown(ProviderContainer &container, Note note)
{
    auto reading = reread(container, note.id);
    const std::optional<Note> fresh = co_await reading;
    // If the note has gone from the store, the text comes from the caller's copy, so copying still
    // works.
    const QString text = NoteRepository::exportMarkdown(fresh.value_or(note));
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw NoteExportException(QStringLiteral("No clipboard is available"));
    clipboard->setText(text);
    showOrvaneToast(QStringLiteral("Copied to clipboard"), {.duration = 1400ms});
}

QCoro::Task<void> shareNoteMarkdown(ProviderContainer &container, Note note)
{
    auto reading = reread(container, note.id);
    const std::optional<Note> fresh = co_await reading;
    // Refers to one of two objects in this coroutine's frame, so it remains valid across the
    // awaits below.
    const Note &exported = fresh ? *fresh : note;
    const QString text = NoteRepository::exportMarkdown(exported);
    const QString name = _safeName(exported.title, QStringLiteral("note"));

    AttachmentSources found;
    // The search for files is skipped for text without attachments; the sources then stay empty
    // and a plain Markdown file is written.
    if (!referencedAttachments(text).isEmpty()) {
        auto finding = attachmentSourcesFor({exported});
        found = co_await finding;
    }

    // Built in a folder of this user's own, then copied where the user chose.
    const QTemporaryDir folder(privateTempDir() + QStringLiteral("/export-XXXXXX"));
    if (!folder.isValid())
        throw NoteExportException(QStringLiteral("Could not create a temporary folder: %1").arg(folder.errorString()));
    // Decided by the files found and not by the references: a note whose images cannot be located
    // is exported as .md.
    const bool archived = !found.sources.isEmpty();
    const QString fileName = name + (archived ? QStringLiteral(".zip") : QStringLiteral(".md"));
    // _safeName has removed slashes and dots from the title, so this path cannot lead out of the
    // temporary folder.
    const QString built = folder.path() + u'/' + fileName;
    if (archived) {
        // Sorted, so that an archive lists its images the same way each time.
        QMap<QString, QString> sources;
        for (auto it = found.sources.cbegin(); it != found.sources.cend(); ++it)
            sources.insert(it.key(), it.value());
        // The worker has its own copies of all inputs. A failure crosses back as text and is
        // thrown again after the await.
        auto writing = QtConcurrent::run([built, name, text, sources]() -> std::optional<QString> {
            try {
                writeNoteArchive(built, name + QStringLiteral(".md"), text, sources);
                return std::nullopt;
            } catch (const NoteExportException &error) {
                return error.message();
            }
        });
        const std::optional<QString> error = co_await writing;
        if (error)
            throw NoteExportException(*error);
    } else {
        writeText(built, text);
    }

    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->fileDialog(
        {.kind = FileDialogKind::saveFile,
         .title = QStringLiteral("Export Markdown"),
         .nameFilters = {archived ? QStringLiteral("ZIP archive (*.zip)") : QStringLiteral("Markdown (*.md)")},
         .suggestedName = fileName});
    const std::optional<QString> target = co_await asking;
    if (!target)
        co_return;
    // Awaited while the temporary folder still exists: its destructor deletes the built file when
    // this coroutine ends, which also cleans up after a dismissed dialog or a failure.
    auto saving = copyFile(built, *target);
    co_await saving;
    _exportToast(QStringLiteral("Note exported"));
}

QCoro::Task<void> deleteNoteAudio(ProviderContainer &container, Note note)
{
    auto reading = reread(container, note.id);
    const std::optional<Note> fresh = co_await reading;
    if (!fresh)
        co_return;
    const QString noteId = fresh->id;

    // A stored path comes from any device of the account: only a file inside the app's own audio
    // folders is ever deleted.
    if (fresh->audioPath) {
        // A path that does not resolve to a kept file leaves the disk untouched, but the store is
        // still told below to delete the note's audio.
        auto resolving = resolveKeptAudioPath(*fresh->audioPath);
        const std::optional<QString> kept = co_await resolving;
        if (kept)
            removeQuietly(*kept);
    }

    auto loading = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto forgetting = repository->deleteNoteAudio(noteId);
    co_await forgetting;

    // The note was read before the store's deletion, so it still holds the backup id and the audio
    // path needed to find cached copies.
    if (fresh->audioBackupId) {
        const QString backupId = *fresh->audioBackupId;
        const NoteAudioBackup backup = container.read(noteAudioBackupProvider);
        bool deleted = false;
        try {
            auto deleting = backup.deleteBackup(backupId);
            deleted = co_await deleting;
        } catch (...) {
            // No account, no connection or a refusal: the backup and its id stay for a later try.
            deleted = false;
        }
        // The id is cleared only after the backup is confirmed deleted. The other order could
        // leave a backup that no note points to if the deletion then failed.
        if (deleted) {
            auto clearing = repository->clearAudioBackup(noteId);
            co_await clearing;
            for (const QString &copy : backup.cachedCopies(backupId, fresh->audioPath))
                removeQuietly(copy);
            backup.retry();
        }
    }

    // Reached after a failed backup deletion as well, because the store has already changed by
    // then.
    refreshNotesContainer(container);
    container.invalidate(noteProvider(noteId));
}

QCoro::Task<void> shareNoteAudio(ProviderContainer &container, Note note)
{
    auto finding = localAudioPathFor(note);
    const std::optional<QString> recording = co_await finding;
    if (!recording) {
        // A backup id without a local file means the recording exists elsewhere, so the user is
        // told to download it first.
        showOrvaneToast(note.audioBackupId ? QStringLiteral("Download the recording first, then export it.")
                                           : QStringLiteral("No recording is available to export."),
                        {.duration = 2000ms});
        co_return;
    }
    // Taken from the actual file, since the export copies without converting. A note "Team sync!"
    // with an .m4a recording suggests "Team sync.m4a" and filters for "*.m4a".
    const QString extension = _audioExtension(*recording);
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    const QString suggested = _safeName(note.title, QStringLiteral("recording")) + extension;
    auto asking = prompts->fileDialog({.kind = FileDialogKind::saveFile,
                                       .title = QStringLiteral("Export audio"),
                                       .nameFilters = {QStringLiteral("Audio (*%1)").arg(extension)},
                                       .suggestedName = suggested});
    const std::optional<QString> target = co_await asking;
    if (!target)
        co_return;
    // The recording itself stays where it is. Even choosing its own path works, as a full .part
    // copy exists before the rename replaces it.
    auto saving = copyFile(*recording, *target);
    co_await saving;
    _exportToast(QStringLiteral("Audio exported"));
}

} // namespace orvane
