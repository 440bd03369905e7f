/*
 * Runs the notebook actions as coroutines of one shape: ask the user where needed, await the
 * repository from the container, await one store call, then refresh the note data of that
 * container. An exception from an awaited step leaves the coroutine there, so the refresh and the
 * toast after it are skipped. The container is held by reference across every wait and must
 * outlive the action, while notebooks and ids are taken by value.
 */
#include "features/notes/actions/notebook_actions.h"

#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/text/trim.h"

#include <QPointer>

namespace orvane {

namespace {

QCoro::Task<std::shared_ptr<NoteRepository>> repositoryOf(ProviderContainer &container)
{
    auto loading = container.readFuture(noteRepositoryProvider);
    std::shared_ptr<NoteRepository> repository = co_await loading;
    co_return repository;
}

// Started detached by the "Undo" of the toast, when deleteNotebook has already ended; the id is a
// parameter by value, so the coroutine keeps its own copy.
QCoro::Task<void> restoreNotebook(ProviderContainer &container, QString notebookId)
{
    auto loading = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto restoring = repository->restoreNotebook(notebookId);
    co_await restoring;
    refreshNotesContainer(container);
}

} // namespace

QCoro::Task<void> renameNotebook(ProviderContainer &container, Notebook notebook)
{
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->name(
        {.hint = QStringLiteral("Notebook name"), .title = QStringLiteral("Rename notebook"), .initial = notebook.name});
    const std::optional<QString> answer = co_await asking;
    if (!answer)
        co_return;
    // Trimmed before the comparison, so " Work " for a notebook named "Work" counts as unchanged
    // and an answer of blanks counts as empty; neither reaches the store.
    const QString name = trimWs(*answer);
    if (name.isEmpty() || name == notebook.name)
        co_return;
    auto loading = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto renaming = repository->renameNotebook(notebook.id, name);
    co_await renaming;
    refreshNotesContainer(container);
}

QCoro::Task<void> duplicateNotebook(ProviderContainer &container, Notebook notebook, bool showSuccess)
{
    auto loading = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto copying = repository->duplicateNotebook(notebook.id);
    co_await copying;
    refreshNotesContainer(container);
    if (showSuccess)
        showOrvaneToast(QStringLiteral("Duplicated \u201C") + notebook.name + QStringLiteral("\u201D"));
}

QString trashNotebookMessage(qint64 noteCount)
{
    // Zero has its own sentence because the counted one would read "all 0 notes"; 1 gives "all 1
    // note" and 3 gives "all 3 notes".
    if (noteCount == 0)
        return QStringLiteral("The notebook moves to the Trash. You can restore it anytime.");
    return QStringLiteral("The notebook and all %1 %2 inside it move to the Trash. You can restore it anytime.")
        .arg(noteCount)
        .arg(noteCount == 1 ? QStringLiteral("note") : QStringLiteral("notes"));
}

QCoro::Task<bool> deleteNotebook(ProviderContainer &container, Notebook notebook, QObject *view)
{
    const bool fromView = view != nullptr;
    // The view can be destroyed during the wait below. A null pointer alone could not tell that
    // from a call without a view, so fromView remembers which it was.
    const QPointer<QObject> caller(view);
    // The rule holds for the notebooks as they are now, not as the menu saw them.
    auto listing = container.readFuture(notebooksProvider);
    const QList<Notebook> notebooks = co_await listing;
    if (notebooks.size() <= 1) {
        showOrvaneToast(QStringLiteral("You can't delete your only notebook."));
        co_return false;
    }
    if (fromView && !caller)
        co_return false;
    // The menu's count is only the fallback for a notebook missing from the list: with 3 in the
    // menu and 5 in the list, the question says 5.
    qint64 noteCount = notebook.noteCount;
    for (const Notebook &listed : notebooks) {
        if (listed.id == notebook.id)
            noteCount = listed.noteCount;
    }
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->confirm({.message = trashNotebookMessage(noteCount),
                                    .confirmLabel = QStringLiteral("Move to Trash"),
                                    .title = QStringLiteral("Move \"") + notebook.name + QStringLiteral("\" to Trash?")});
    const std::optional<bool> confirmed = co_await asking;
    // A dismissed dialog (no value) and a refusal (false) both end here.
    if (confirmed != true)
        co_return false;
    auto loading = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto trashing = repository->trashNotebook(notebook.id);
    co_await trashing;
    refreshNotesContainer(container);
    // The toast's action can run after this coroutine's frame is gone, so it captures a pointer
    // and a copied id instead of the parameters. The container must still exist when "Undo" is
    // tapped.
    ProviderContainer *owner = &container;
    const QString notebookId = notebook.id;
    showOrvaneToast(QStringLiteral("Notebook moved to Trash"),
                    {.action = ToastAction{QStringLiteral("Undo"),
                                           [owner, notebookId] { runDetached(restoreNotebook(*owner, notebookId)); }}});
    co_return true;
}

} // namespace orvane
