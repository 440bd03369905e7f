/*
 * Answers the note read providers by passing one query each to the repository. A loader watches
 * what its result depends on through the Ref, awaits the repository and returns its answer
 * unchanged, apart from the fallback for a notebook's name. Two loaders can return before they
 * touch the repository, for the all-notes name and for a blank search. A failure to open or read
 * is not caught here, so it passes to the provider.
 */
#include "features/notes/providers/note_read_providers.h"

#include "core/app/sort_controllers.h"
#include "core/data/note_repository_provider.h"
#include "platform/text/trim.h"

namespace orvane::detail {

// The sort is taken before the wait for the store, and the query uses that copy.
QCoro::Task<QList<Notebook>> loadNotebooks(Ref &ref)
{
    const SortState sort = ref.watch(notebookSortProvider);
    auto opening = ref.watchFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto reading = repository->getNotebooks(sort.sort, sort.ascending);
    co_return co_await reading;
}

QCoro::Task<QString> loadNotebookName(Ref &ref, QString notebookId)
{
    // Tested before the repository is watched, so this name neither waits for the store nor fails
    // with it.
    if (notebookId == allNotebooksId())
        co_return QStringLiteral("All Notes");
    auto opening = ref.watchFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto reading = repository->getNotebookName(notebookId);
    const std::optional<QString> name = co_await reading;
    co_return name.value_or(QStringLiteral("Notebook"));
}

QCoro::Task<qint64> loadAllNotesCount(Ref &ref)
{
    auto opening = ref.watchFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto reading = repository->getAllNotesCount();
    co_return co_await reading;
}

QCoro::Task<QList<Note>> loadNotebookNotes(Ref &ref, QString notebookId)
{
    const SortState sort = ref.watch(noteSortProvider);
    auto opening = ref.watchFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    // The all-notes id is no real notebook and must not reach getNotesInNotebook. Both branches
    // use the same sort.
    if (notebookId == allNotebooksId()) {
        auto reading = repository->getAllNotes(sort.sort, sort.ascending);
        co_return co_await reading;
    }
    auto reading = repository->getNotesInNotebook(notebookId, sort.sort, sort.ascending);
    co_return co_await reading;
}

// Unlike loadNotebookNotes, this has no branch for allNotebooksId(); the repository gets that id
// like any other.
QCoro::Task<QList<Folder>> loadFolders(Ref &ref, QString notebookId)
{
    auto opening = ref.watchFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto reading = repository->getFolders(notebookId);
    co_return co_await reading;
}

// An empty optional is a successful answer, not an error, which is how the reading pane tells
// "missing" from "error".
QCoro::Task<std::optional<Note>> loadNote(Ref &ref, QString noteId)
{
    auto opening = ref.watchFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto reading = repository->getNote(noteId);
    co_return co_await reading;
}

// No sort is watched here, so the order is the repository's and a change of the note sort does not
// reload the trash.
QCoro::Task<QList<Note>> loadTrash(Ref &ref)
{
    auto opening = ref.watchFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto reading = repository->getTrash();
    co_return co_await reading;
}

QCoro::Task<QList<Notebook>> loadTrashedNotebooks(Ref &ref)
{
    auto opening = ref.watchFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto reading = repository->getTrashedNotebooks();
    co_return co_await reading;
}

QCoro::Task<QList<TrashedFolder>> loadTrashedFolders(Ref &ref)
{
    auto opening = ref.watchFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto reading = repository->getTrashedFolders();
    co_return co_await reading;
}

QCoro::Task<QList<NoteVersion>> loadNoteVersions(Ref &ref, QString noteId)
{
    auto opening = ref.watchFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    auto reading = repository->getNoteVersions(noteId);
    co_return co_await reading;
}

QCoro::Task<QList<Note>> loadSearch(Ref &ref, QString query)
{
    // Trimming serves this test alone: three spaces give an empty list, while " tea " goes on with
    // its spaces.
    if (trimWs(query).isEmpty())
        co_return QList<Note>();
    auto opening = ref.watchFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await opening;
    // The repository gets the query as typed: how it splits and trims is its own rule.
    auto searching = repository->search(query);
    co_return co_await searching;
}

} // namespace orvane::detail
