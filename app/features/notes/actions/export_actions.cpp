/*
 * Runs an export from the dialog to the final toast as a chain of coroutines. A sheet function
 * shows the dialog, _prepareExport collects the files and asks about missing images, and
 * _writeToDirectory or _writeArchive puts them on disk through a worker thread. An empty optional
 * handed from one step to the next means stop, with any message already shown. The container
 * travels by reference, so it has to outlive the whole run, while ids, folders and lists are
 * passed by value and live in the coroutine frames.
 */
#include "features/notes/actions/export_actions.h"

#include "core/app/app_folders.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/export/export_name.h"
#include "core/print/attachment_sources.h"
#include "core/widgets/prompt_service.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/notes/actions/export_writer.h"
#include "features/notes/providers/note_read_providers.h"
#include "platform/errors/error_description.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace orvane {

namespace {

const QString kNotebooksEmpty = QStringLiteral("Nothing to export — the selected notebooks are empty.");
const QString kFolderEmpty = QStringLiteral("Nothing to export — this folder is empty.");

// A toast with a spinner that stays until the next toast replaces it or the work hides it.
void working(const QString &message)
{
    showOrvaneToast(message, {.duration = kBusyToastDuration, .leading = ToastLeading::progressRing});
}

void result(const QString &message)
{
    showOrvaneToast(message);
}

QString failureText(const QString &headline, const std::exception_ptr &error)
{
    return headline + u'\n' + errorMessage(error);
}

// The outcome of a write on a worker: exceptions do not cross QtConcurrent unless they are
// QExceptions, so the worker hands back the count or the reason.
struct WriteOutcome {
    // Notes for a directory, entries for an archive, 1 for a finished copy; read it after checking
    // that error is empty.
    int count = 0;
    std::optional<QString> error;
};

// Runs write on the calling thread and turns a std::exception into text. Anything thrown that does
// not derive from std::exception still leaves the worker as an exception.
template<typename Write>
WriteOutcome outcomeOf(Write write)
{
    try {
        return {.count = write()};
    } catch (const std::exception &error) {
        return {.error = QString::fromUtf8(error.what())};
    }
}

// Callers keep the returned pointer in their own frame, which holds the repository alive while
// they pass it on by reference across suspensions.
QCoro::Task<std::shared_ptr<NoteRepository>> repositoryOf(ProviderContainer &container)
{
    auto loading = container.readFuture(noteRepositoryProvider);
    std::shared_ptr<NoteRepository> repository = co_await std::move(loading);
    co_return repository;
}

// The notebook's live folders and its visible notes, each read again so the export has its body.
struct NotebookContent {
    QList<Folder> folders;
    QList<Note> notes;
};

// Loads the folders, then the note list, then each note in turn, one await at a time. The caller
// must keep repository alive until the task ends.
QCoro::Task<NotebookContent> readNotebook(NoteRepository &repository, QString notebookId)
{
    NotebookContent content;
    auto readingFolders = repository.getFolders(notebookId);
    content.folders = co_await std::move(readingFolders);
    auto listing = repository.getNotesInNotebook(notebookId);
    const QList<Note> listed = co_await std::move(listing);
    for (const Note &note : listed) {
        auto reading = repository.getNote(note.id);
        const std::optional<Note> fresh = co_await std::move(reading);
        // A note that can no longer be read after the listing is left out, and the export goes on
        // without it.
        if (fresh)
            content.notes.append(*fresh);
    }
    co_return content;
}

} // namespace

ExportDialogRequest::ExportDialogRequest(ExportDialogModel *model, std::shared_ptr<ExportChoice> choice,
                                         QObject *parent)
    : PromptRequest(parent)
    , m_model(model)
{
    // The request becomes the owner, so the model lives exactly as long as the dialog that shows
    // it, unless it is deleted earlier.
    m_model->setParent(this);
    // The choice is filled in before answer(true), because showExportDialog reads it once the
    // reply is done. The lambda holds its own share of the pointer, so the target exists even if
    // the waiting coroutine is gone.
    connect(m_model, &ExportDialogModel::submitted, this, [this, choice] {
        *choice = {.archive = m_model->archive(), .picks = m_model->picks()};
        answer(true);
    });
}

QUrl ExportDialogRequest::view() const
{
    return QUrl(QStringLiteral("qrc:/Orvane/features/notes/actions/ExportDialog.qml"));
}

QCoro::Task<std::optional<ExportChoice>> showExportDialog(ExportDialogModel *model)
{
    PromptService *host = PromptService::current();
    if (!host) {
        // No request has taken the model over yet, so it would leak here.
        delete model;
        co_return std::nullopt;
    }
    auto choice = std::make_shared<ExportChoice>();
    const std::shared_ptr<PromptReply> reply = host->open(new ExportDialogRequest(model, choice));
    auto closing = Completion::wait(reply->done);
    co_await std::move(closing);
    // A reply without a value counts as dismissed; the untouched default choice must not be
    // mistaken for the user's.
    if (!reply->value.isValid())
        co_return std::nullopt;
    co_return *choice;
}

// Attachments are resolved first because the export tree is built from the sources found. The
// single collection has no name here; _collectNotebooks adds it.
QCoro::Task<PreparedExport> _collectNotebook(NoteRepository &repository, QString notebookId)
{
    auto reading = readNotebook(repository, notebookId);
    const NotebookContent content = co_await std::move(reading);
    auto finding = attachmentSourcesFor(content.notes);
    const AttachmentSources found = co_await std::move(finding);
    co_return PreparedExport{
        .collections = {{.files = buildNotebookExport(found.sources, content.folders, content.notes)}},
        .missing = found.missing};
}

// Works through the notebooks one after another, so the collections keep the order of the list.
// The missing counts add up: 2 in one notebook and 3 in the next give 5.
QCoro::Task<PreparedExport> _collectNotebooks(ProviderContainer &container, QList<Notebook> notebooks)
{
    auto loading = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repository = co_await std::move(loading);
    PreparedExport prepared;
    for (const Notebook &notebook : notebooks) {
        auto collecting = _collectNotebook(*repository, notebook.id);
        const PreparedExport one = co_await std::move(collecting);
        // value(0) yields an empty collection instead of failing if the list had no element.
        prepared.collections.append({.files = one.collections.value(0).files, .name = notebook.name});
        prepared.missing += one.missing;
    }
    co_return prepared;
}

// Reads the folder's whole notebook, since the subtree can only be worked out from the complete
// folder list. The full folders and notes also go to buildFolderExport, which gets the folder's id
// to select by; just the attachment lookup is narrowed beforehand.
QCoro::Task<PreparedExport> _collectFolder(ProviderContainer &container, Folder folder)
{
    auto loading = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repository = co_await std::move(loading);
    auto reading = readNotebook(*repository, folder.notebookId);
    const NotebookContent content = co_await std::move(reading);
    // Only the folder's own notes are looked up, so images elsewhere in the notebook are not
    // fetched or counted as missing.
    const QSet<QString> subtree = folderSubtree(content.folders, folder.id);
    QList<Note> inside;
    for (const Note &note : content.notes) {
        // Notes without a folder sit outside every subtree and are skipped.
        if (note.folderId && subtree.contains(*note.folderId))
            inside.append(note);
    }
    auto finding = attachmentSourcesFor(inside);
    const AttachmentSources found = co_await std::move(finding);
    co_return PreparedExport{
        .collections = {{.files = buildFolderExport(found.sources, content.folders, content.notes, folder.id),
                         .name = folder.name}},
        .missing = found.missing};
}

// The task holds collect by value, so the callable and its captures last until collecting is over.
// Backing out and failing both return an empty optional; the caller just returns, as the failure
// toast is shown here.
QCoro::Task<std::optional<QList<ExportCollection>>>
_prepareExport(ProviderContainer &container, std::function<QCoro::Task<PreparedExport>()> collect)
{
    working(QStringLiteral("Preparing export…"));
    std::exception_ptr failure;
    try {
        auto collecting = collect();
        const PreparedExport prepared = co_await std::move(collecting);
        // The spinner goes before the question about missing images, so it does not keep turning
        // while the user decides.
        hideOrvaneToast();
        auto asking = confirmMissingAttachments(container, prepared.missing);
        if (!co_await std::move(asking))
            co_return std::nullopt;
        co_return prepared.collections;
    } catch (...) {
        // Covers failures in collect() as well as in the question that follows it.
        failure = std::current_exception();
    }
    result(failureText(QStringLiteral("Could not prepare the export."), failure));
    co_return std::nullopt;
}

QCoro::Task<void> _writeToDirectory(ProviderContainer &container, QList<ExportCollection> collections, QString emptyText)
{
    std::optional<QString> chosen;
    // Guards the picker alone; errors while writing come back through WriteOutcome instead.
    try {
        const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
        auto picking = prompts->fileDialog({.kind = FileDialogKind::directory, .title = QStringLiteral("Export to folder")});
        chosen = co_await std::move(picking);
    } catch (...) {
        result(failureText(QStringLiteral("Could not open the folder picker."), std::current_exception()));
        co_return;
    }
    // Closing the picker without a folder ends the export without a toast.
    if (!chosen)
        co_return;
    const QString root = *chosen;

    working(QStringLiteral("Exporting…"));
    // The closure copies root and collections, so the worker does not read from the coroutine
    // frame.
    auto writing = QtConcurrent::run([root, collections] {
        return outcomeOf([&] { return writeExportDirectory(root, collections); });
    });
    const WriteOutcome outcome = co_await std::move(writing);
    if (outcome.error) {
        // Files written before the error stay in the chosen folder, as writeExportDirectory does
        // not roll back.
        result(QStringLiteral("Could not finish the export.") + u'\n' + *outcome.error);
        co_return;
    }
    // The count covers notes and leaves out copied images.
    if (outcome.count == 0) {
        result(emptyText);
        co_return;
    }
    // A count of 1 gives "Exported 1 note to …", 3 gives "Exported 3 notes to …". The word and the
    // folder name go in through one arg call, so a folder name that contains "%3" is not
    // substituted again.
    result(QStringLiteral("Exported %1 %2 to “%3”.")
               .arg(outcome.count)
               .arg(outcome.count == 1 ? QStringLiteral("note") : QStringLiteral("notes"), pathBasename(root)));
}

// Builds the archive before asking for a target, so an empty export or a build error shows up
// without a save dialog. suggestedName also names the file in the temporary folder and must
// therefore be a valid file name.
QCoro::Task<void> _writeArchive(ProviderContainer &container, QList<ExportCollection> collections, QString emptyText,
                                QString suggestedName)
{
    working(QStringLiteral("Preparing archive…"));
    std::exception_ptr failure;
    // The temporary folder lives in this block, so both workers are awaited inside it; leaving
    // earlier would remove the archive while it is being written or copied.
    try {
        // Removed with everything in it when this run ends, saved or not.
        const QTemporaryDir folder(privateTempDir() + QStringLiteral("/export-XXXXXX"));
        if (!folder.isValid())
            throw ExportWriteException(QStringLiteral("Could not create a temporary folder: %1").arg(folder.errorString()));
        const QString built = folder.path() + u'/' + suggestedName;
        auto writing = QtConcurrent::run([built, collections] {
            return outcomeOf([&] { return writeExportArchive(built, collections); });
        });
        const WriteOutcome outcome = co_await std::move(writing);
        // Thrown again on this side so that worker errors and local ones reach the same handler
        // and headline.
        if (outcome.error)
            throw ExportWriteException(*outcome.error);
        // Without entries there is no file at built, so there would be nothing to copy.
        if (outcome.count == 0) {
            result(emptyText);
            co_return;
        }

        const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
        auto asking = prompts->fileDialog({.kind = FileDialogKind::saveFile,
                                           .title = QStringLiteral("Save archive"),
                                           .nameFilters = {QStringLiteral("ZIP archive (*.zip)")},
                                           .suggestedName = suggestedName});
        const std::optional<QString> target = co_await std::move(asking);
        // Clears the "Preparing archive…" spinner, which stayed up behind the dialog, for a
        // cancelled save as well.
        hideOrvaneToast();
        if (!target)
            co_return;
        // The copy runs on a worker too; its 1 merely satisfies outcomeOf, which expects a count.
        auto copying = QtConcurrent::run([built, target = *target] {
            return outcomeOf([&] {
                copyIntoPlace(built, target);
                return 1;
            });
        });
        const WriteOutcome copied = co_await std::move(copying);
        if (copied.error)
            throw ExportWriteException(*copied.error);
        result(QStringLiteral("Saved %1.").arg(suggestedName));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    result(failureText(QStringLiteral("Could not create the archive."), failure));
}

// The lambda keeps a copy of the notebooks and a pointer to the container, and is called inside
// _prepareExport.
QCoro::Task<void> exportNotebooksToDirectory(ProviderContainer &container, QList<Notebook> notebooks)
{
    ProviderContainer *owner = &container;
    auto preparing = _prepareExport(container, [owner, notebooks] { return _collectNotebooks(*owner, notebooks); });
    const std::optional<QList<ExportCollection>> collections = co_await std::move(preparing);
    if (!collections)
        co_return;
    auto writing = _writeToDirectory(container, *collections, kNotebooksEmpty);
    co_await std::move(writing);
}

// Leaves suggestedName at its default, so the file is proposed as kNotebooksArchiveName.
QCoro::Task<void> exportNotebooksAsArchive(ProviderContainer &container, QList<Notebook> notebooks)
{
    ProviderContainer *owner = &container;
    auto preparing = _prepareExport(container, [owner, notebooks] { return _collectNotebooks(*owner, notebooks); });
    const std::optional<QList<ExportCollection>> collections = co_await std::move(preparing);
    if (!collections)
        co_return;
    auto writing = _writeArchive(container, *collections, kNotebooksEmpty);
    co_await std::move(writing);
}

QCoro::Task<void> showNotebookExportSheet(ProviderContainer &container, QString notebookId, QObject *view)
{
    // Remembered separately because a null QPointer alone cannot tell "called without a view" from
    // "the view has been destroyed".
    const bool fromView = view != nullptr;
    const QPointer<QObject> caller(view);
    auto listing = container.readFuture(notebooksProvider);
    const QList<Notebook> notebooks = co_await std::move(listing);
    // The view may have gone while the notebooks were loading.
    if (fromView && !caller)
        co_return;
    if (notebooks.isEmpty()) {
        result(QStringLiteral("No notebooks to export."));
        co_return;
    }
    auto asking = showExportDialog(ExportDialogModel::forNotebooks(notebooks, notebookId));
    const std::optional<ExportChoice> choice = co_await std::move(asking);
    // Checked again since the dialog can stay open for long. From here on the export no longer
    // depends on the view and finishes without it.
    if (!choice || choice->picks.isEmpty() || (fromView && !caller))
        co_return;
    if (choice->archive) {
        auto exporting = exportNotebooksAsArchive(container, choice->picks);
        co_await std::move(exporting);
    } else {
        auto exporting = exportNotebooksToDirectory(container, choice->picks);
        co_await std::move(exporting);
    }
}

// Unlike the notebook sheet, it ignores the choice's picks, which are empty for a folder; the
// format is all it takes from the dialog.
QCoro::Task<void> showFolderExportSheet(ProviderContainer &container, Folder folder, QObject *view)
{
    const bool fromView = view != nullptr;
    const QPointer<QObject> caller(view);
    auto asking = showExportDialog(ExportDialogModel::forFolder(folder.name));
    const std::optional<ExportChoice> choice = co_await std::move(asking);
    if (!choice || (fromView && !caller))
        co_return;
    ProviderContainer *owner = &container;
    auto preparing = _prepareExport(container, [owner, folder] { return _collectFolder(*owner, folder); });
    const std::optional<QList<ExportCollection>> collections = co_await std::move(preparing);
    if (!collections)
        co_return;
    // The folder name is cleaned before ".zip" is added, because the result becomes a file name on
    // disk; "folder" is the fallback handed to the sanitizer.
    if (choice->archive) {
        auto writing = _writeArchive(container, *collections, kFolderEmpty,
                                     sanitizeExportName(folder.name, QStringLiteral("folder")) + QStringLiteral(".zip"));
        co_await std::move(writing);
    } else {
        auto writing = _writeToDirectory(container, *collections, kFolderEmpty);
        co_await std::move(writing);
    }
}

} // namespace orvane
