/*
 * Shows one sheet for three kinds of move: a note, a folder or a whole notebook. Each show
 * function fills a MoveSheetOptions with texts, places to leave out and a `pick` action that does
 * the move in the repository and then refreshes the notes providers. showMoveSheetDialog wraps the
 * options in a request, opens it on the current prompt host and suspends until the reply is done.
 * The answer true comes from the model's success signal, so callers learn only whether a move went
 * through, not where to.
 */
#include "features/notes/actions/move_sheet.h"

#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/widgets/prompt_service.h"
#include "features/notes/providers/notes_refresh.h"
#include "router/router.h"

#include <QPointer>
#include <QUrl>

namespace orvane {

// The model is a child of the request and goes away with it. True is the only answer given here.
MoveSheetRequest::MoveSheetRequest(ProviderContainer &container, MoveSheetOptions options, QObject *parent)
    : PromptRequest(parent)
    , m_model(new MoveSheetModel(container, std::move(options), this))
{
    connect(m_model, &MoveSheetModel::succeeded, this, [this] { answer(true); });
}

QUrl MoveSheetRequest::view() const
{
    return QUrl(QStringLiteral("qrc:/Orvane/features/notes/actions/MoveSheet.qml"));
}

// None means either that there is no prompt host or that the sheet closed without an answer;
// callers cannot tell the two apart. `container` is held by reference and must outlive the sheet.
QCoro::Task<std::optional<bool>> showMoveSheetDialog(ProviderContainer &container, MoveSheetOptions options)
{
    PromptService *host = PromptService::current();
    if (!host)
        co_return std::nullopt;
    // The reply is shared, so it can still be read here after the request itself has gone.
    const std::shared_ptr<PromptReply> reply = host->open(new MoveSheetRequest(container, std::move(options)));
    auto closing = Completion::wait(reply->done);
    co_await closing;
    if (!reply->value.isValid())
        co_return std::nullopt;
    co_return reply->value.toBool();
}

QCoro::Task<std::optional<bool>> showMoveSheet(ProviderContainer &container, Note note)
{
    const QString noteId = note.id;
    MoveSheetOptions options{
        .title = QStringLiteral("MOVE TO NOTEBOOK"),
        .successMessage = QStringLiteral("Note moved"),
        .currentNotebookId = note.notebookId,
        .currentFolderId = note.folderId,
        .pick = [noteId](ProviderContainer &owner, QString notebookId,
                         std::optional<QString> folderId) -> QCoro::Task<void> {
            // A captured value such as noteId lives in the closure, not in the coroutine's frame,
            // so the function object must stay alive until this task ends. The same holds for the
            // other actions below.
            auto loading = owner.readFuture(noteRepositoryProvider);
            const std::shared_ptr<NoteRepository> repository = co_await loading;
            auto moving = repository->moveNote(noteId, notebookId, folderId);
            co_await moving;
            // Invalidates every note's provider, the moved note's included.
            refreshNotesContainer(owner);
        },
    };
    auto asking = showMoveSheetDialog(container, std::move(options));
    const std::optional<bool> result = co_await asking;
    co_return result;
}

QCoro::Task<bool> showFolderMoveSheet(ProviderContainer &container, Folder folder, QObject *view)
{
    // Noted before the first suspension, because afterwards a null `caller` could mean either that
    // no view was given or that it was destroyed. Only the second case gives up.
    const bool fromView = view != nullptr;
    const QPointer<QObject> caller(view);
    auto loading = container.readFuture(noteRepositoryProvider);
    const std::shared_ptr<NoteRepository> repository = co_await loading;
    auto reading = repository->getFolders(folder.notebookId);
    const QList<Folder> folders = co_await reading;
    if (fromView && !caller)
        co_return false;
    // The walk visits each folder once, so a parent chain that loops cannot hang it.
    const QStringList subtree = NoteRepository::_subtreeIds(folders, folder.id);
    const QString folderId = folder.id;
    // The subtree is left out of the targets because moving a folder below its own descendant
    // would close a loop: with A holding B, A moved into B would leave each the parent of the
    // other.
    MoveSheetOptions options{
        .title = QStringLiteral("MOVE FOLDER"),
        .successMessage = QStringLiteral("Folder moved"),
        .currentNotebookId = folder.notebookId,
        .currentFolderId = folder.parentId,
        .excludeFolderIds = QSet<QString>(subtree.cbegin(), subtree.cend()),
        .specialLabel = QStringLiteral("New notebook"),
        .specialSubtitle = QStringLiteral("Make this folder its own notebook"),
        .onSpecial = [folderId](ProviderContainer &owner) -> QCoro::Task<void> {
            // The way out of the list of targets: it needs no notebook or parent, so it takes only
            // the container, and it ends in the same refresh as `pick`.
            auto loadingRepository = owner.readFuture(noteRepositoryProvider);
            const std::shared_ptr<NoteRepository> store = co_await loadingRepository;
            auto converting = store->convertFolderToNotebook(folderId);
            co_await converting;
            refreshNotesContainer(owner);
        },
        .pick = [folderId](ProviderContainer &owner, QString notebookId,
                           std::optional<QString> parentId) -> QCoro::Task<void> {
            auto loadingRepository = owner.readFuture(noteRepositoryProvider);
            const std::shared_ptr<NoteRepository> store = co_await loadingRepository;
            auto moving = store->moveFolder(folderId, notebookId, parentId);
            co_await moving;
            refreshNotesContainer(owner);
        },
    };
    auto asking = showMoveSheetDialog(container, std::move(options));
    const std::optional<bool> result = co_await asking;
    // No answer and false both come out as false.
    co_return result == true;
}

QCoro::Task<bool> showNotebookMoveSheet(ProviderContainer &container, Notebook notebook, bool fromNotebookScreen)
{
    const QString notebookId = notebook.id;
    // The notebook is left out of its own targets. If it is the only one, the list has nothing to
    // offer, which is what the hint explains.
    MoveSheetOptions options{
        .title = QStringLiteral("MOVE TO FOLDER"),
        .successMessage = QStringLiteral("Notebook moved"),
        .excludeNotebookIds = {notebookId},
        .emptyRootHint = QStringLiteral("You need another notebook to move this into."),
        .pick = [notebookId](ProviderContainer &owner, QString targetNotebookId,
                             std::optional<QString> folderId) -> QCoro::Task<void> {
            auto loading = owner.readFuture(noteRepositoryProvider);
            const std::shared_ptr<NoteRepository> repository = co_await loading;
            auto moving = repository->moveNotebookIntoFolder(notebookId, targetNotebookId, folderId);
            co_await moving;
            refreshNotesContainer(owner);
        },
    };
    auto asking = showMoveSheetDialog(container, std::move(options));
    const std::optional<bool> result = co_await asking;
    const bool moved = result == true;
    // Only a completed move leaves the notebook's own screen, whose subject has just been moved
    // into another notebook; after a dismissed sheet the user stays there.
    if (moved && fromNotebookScreen)
        container.read(routerProvider)->go(QStringLiteral("/"));
    co_return moved;
}

} // namespace orvane
