/*
 * Backs the screen of one notebook level: it keeps the latest value of each watched provider and
 * turns them into card rows and a few state fields in rebuild. The level is set first and is fixed
 * once start has run. User actions go out through the repository, the router or the notifiers, and
 * changes come back by way of the refresh and the watches, not by direct edits of the rows.
 * Actions that wait are coroutines started detached, so they copy what they need and test a
 * guarded pointer before they touch the screen again.
 */
#include "features/library/notebook_screen_model.h"

#include "core/app/launch_preferences_controller.h"
#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/widgets/add/add_sheet.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_providers.h"
#include "features/library/sort_menu_items.h"
#include "features/notes/actions/export_hooks.h"
#include "features/notes/actions/move_sheet.h"
#include "features/notes/actions/note_actions.h"
#include "features/notes/actions/notebook_actions.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/errors/error_description.h"
#include "platform/state/qml_provider_scope.h"
#include "router/navigation_actions.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"

#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

namespace orvane {

namespace {

const QString kStillBeingCreated = QStringLiteral("This note is still being created.");

// Percent-encodes an id so that it stays one path segment: a/b becomes a%2Fb and adds no level to
// the route.
QString encoded(const QString &id)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(id));
}

QCoro::Task<std::shared_ptr<NoteRepository>> repositoryOf(ProviderContainer &container)
{
    auto opening = container.readFuture(noteRepositoryProvider);
    std::shared_ptr<NoteRepository> repository = co_await opening;
    co_return repository;
}

// True while the capture controller has this note as its active one. The note menu and the drop
// into a folder ask this first and show a toast instead of acting.
bool beingCreated(ProviderContainer &container, const QString &noteId)
{
    return container.read(captureControllerProvider).activeNoteId == noteId;
}

// The Undo of a drop. An empty folderId puts the note back on the notebook's top level. The ids
// are taken by value because the coroutine can outlive the toast action that starts it; the
// container is only referenced and must outlive the waits.
QCoro::Task<void> moveBack(ProviderContainer &container, QString noteId, QString notebookId,
                           std::optional<QString> folderId)
{
    auto repository = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto moving = repo->moveNote(noteId, notebookId, folderId);
    co_await moving;
    refreshNotesContainer(container);
}

QCoro::Task<void> restoreTrashed(ProviderContainer &container, QString noteId)
{
    auto repository = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto restoring = repo->restoreNote(noteId);
    co_await restoring;
    refreshNotesContainer(container);
}

// The free note actions that other lists share.
QCoro::Task<void> renameNote(ProviderContainer &container, Note note)
{
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->name(
        {.hint = QStringLiteral("Note title"), .title = QStringLiteral("Rename note"), .initial = note.title});
    const std::optional<QString> name = co_await asking;
    // No name means the prompt ended without one. An unchanged title ends here too, so neither
    // case writes to the store or refreshes.
    if (!name || *name == note.title)
        co_return;
    auto repository = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto updating = repo->updateNote(note.id, NoteUpdate{.title = *name});
    co_await updating;
    refreshNotesContainer(container);
    // The provider of this single note is keyed by its id and is invalidated on its own, after the
    // store has the new title, so that its next read gets it.
    container.invalidate(noteProvider(note.id));
}

// The flag is the wanted state, not a toggle: the menu passes the opposite of what the note had
// when the menu was opened, which matches the label shown.
QCoro::Task<void> setNotePinned(ProviderContainer &container, Note note, bool pinned)
{
    auto repository = repositoryOf(container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto pinning = repo->setPinned(note.id, pinned);
    co_await pinning;
    refreshNotesContainer(container);
    container.invalidate(noteProvider(note.id));
}

QCoro::Task<void> moveNoteByDialog(ProviderContainer &container, Note note)
{
    auto moving = showMoveSheet(container, note);
    const std::optional<bool> moved = co_await moving;
    if (moved == true)
        container.invalidate(noteProvider(note.id));
}

// A completed move or deletion of the shown notebook leaves nothing to show: back to the library.
QCoro::Task<void> goHomeAfter(ProviderContainer *container, QPointer<QObject> view, QCoro::Task<bool> action)
{
    const bool done = co_await action;
    if (done && view)
        container->read(routerProvider)->go(QStringLiteral("/"));
}

} // namespace

NotebookScreenModel::NotebookScreenModel(QObject *parent)
    : QObject(parent)
    , m_rows(new NoteCardListModel(this))
{
}

NotebookScreenModel::~NotebookScreenModel() = default;

// QML calls this after the initial properties are set, so start sees the ids given there. Without
// an engine nothing starts, and whoever made the object has to call start.
void NotebookScreenModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void NotebookScreenModel::setNotebookId(const QString &notebookId)
{
    // Once started, the watches are tied to the ids they were made with, so later changes are
    // ignored.
    if (m_container || m_level.notebookId == notebookId)
        return;
    m_level.notebookId = notebookId;
    Q_EMIT levelChanged();
}

void NotebookScreenModel::setFolderId(const QString &folderId)
{
    // An empty string from QML stands for the top level. Kept as an id it would not equal the
    // missing folder id of a top-level note, and NotebookLevel::holds would find none of them.
    const std::optional<QString> next = folderId.isEmpty() ? std::nullopt : std::optional<QString>(folderId);
    if (m_container || m_level.folderId == next)
        return;
    m_level.folderId = next;
    Q_EMIT levelChanged();
}

// Makes the watches once; a second call returns at once, so no callback is registered twice. The
// ids must be set before. Only the container's address is kept, so it has to outlive this object.
void NotebookScreenModel::start(ProviderContainer &container)
{
    if (m_container)
        return;
    m_container = &container;
    const QString id = m_level.notebookId;
    m_watches.push_back(container.watch(notebookNotesProvider(id), [this](const AsyncValue<QList<Note>> &value) {
        m_notes = value;
        rebuild();
    }));
    m_watches.push_back(container.watch(foldersProvider(id), [this](const AsyncValue<QList<Folder>> &value) {
        // An empty list while they load: the level shows its notes meanwhile.
        m_folders = value.hasValue() ? value.value() : QList<Folder>();
        rebuild();
        Q_EMIT titleChanged();
    }));
    // Inside a folder the title comes from the folder list, so the notebook's name is watched only
    // at the top level.
    if (!m_level.folderId) {
        m_watches.push_back(container.watch(notebookNameProvider(id), [this](const AsyncValue<QString> &value) {
            m_notebookName = value.hasValue() ? std::optional<QString>(value.value()) : std::nullopt;
            Q_EMIT titleChanged();
        }));
    }
    // Stored for the sort menu, with no rebuild: a new order reaches the rows through the notes
    // provider.
    m_watches.push_back(container.watch(noteSortProvider, [this](const SortState &sort) { m_sort = sort; }));
    m_watches.push_back(container.watch(noteManualEditProvider, [this](const ManualEditState &run) {
        m_run = run;
        rebuild();
    }));
    m_watches.push_back(container.watch(isExpandedProvider, [this](bool expanded) {
        m_expanded = expanded;
        rebuild();
        updateBottomInset();
    }));
    // Both insets are followed all the time, so a change of layout can switch between them without
    // a new watch.
    m_watches.push_back(container.watch(bottomBarsInsetProvider(true), [this](int inset) {
        m_insetWithCapture = inset;
        updateBottomInset();
    }));
    m_watches.push_back(container.watch(bottomBarsInsetProvider(false), [this](int inset) {
        m_insetWithoutCapture = inset;
        updateBottomInset();
    }));
    m_watches.push_back(container.watch(selectedNoteProvider, [this](const std::optional<QString> &selected) {
        m_selected = selected;
        rebuild();
    }));
}

void NotebookScreenModel::updateBottomInset()
{
    // With 120 for the inset with capture and 64 for the one without, the one-pane layout gets 120
    // and the two-pane layout 64. An unchanged number ends without a signal.
    const int inset = m_expanded ? m_insetWithoutCapture : m_insetWithCapture;
    if (inset == m_bottomInset)
        return;
    m_bottomInset = inset;
    Q_EMIT bottomInsetChanged();
}

// A folder's name is looked up in the loaded list on each call; until it is found there the title
// is "Folder". At the top level the watched name wins, then comes "All Notes" for the all-notes
// screen and an empty title for a notebook whose name is not known yet.
QString NotebookScreenModel::title() const
{
    if (m_level.folderId) {
        const std::optional<Folder> folder = shownFolder();
        return folder ? folder->name : QStringLiteral("Folder");
    }
    if (m_notebookName)
        return *m_notebookName;
    return isAll() ? QStringLiteral("All Notes") : QString();
}

QString NotebookScreenModel::searchText() const
{
    return isAll() ? QStringLiteral("Search all notes") : QStringLiteral("Search in ") + title();
}

QString NotebookScreenModel::status() const
{
    switch (m_status) {
    case Status::loading:
        return QStringLiteral("loading");
    case Status::error:
        return QStringLiteral("error");
    case Status::list:
        break;
    }
    return QStringLiteral("list");
}

// Empty at the top level and also while the folder is missing from the list, for example before
// the folders have loaded; title tells the two apart by the level's folder id.
std::optional<Folder> NotebookScreenModel::shownFolder() const
{
    if (!m_level.folderId)
        return std::nullopt;
    for (const Folder &folder : m_folders) {
        if (folder.id == *m_level.folderId)
            return folder;
    }
    return std::nullopt;
}

// Works everything out again from the last watched values, so the watches may call it in any
// order. An error is tested before a value and wins over it; rows are built only for the list
// status and are empty otherwise.
void NotebookScreenModel::rebuild()
{
    Status status = Status::list;
    QString errorText;
    if (m_notes.hasError()) {
        status = Status::error;
        errorText = errorMessage(m_notes.error());
    } else if (!m_notes.hasValue()) {
        status = Status::loading;
    }
    const bool editing = isEditingLevel(m_level, m_run);
    QList<NotebookRow> data;
    if (status == Status::list) {
        // During a run the run's ids give the order, so a moved note shows in its new place before
        // anything is stored.
        data = editing ? manualRows(m_level, m_notes.value(), m_folders, m_run.ids)
                       : notebookRows(m_level, m_notes.value(), m_folders);
    }
    int folders = 0;
    QList<NoteCardRow> rows;
    for (const NotebookRow &row : data) {
        if (row.kind == NotebookRow::Kind::folder) {
            ++folders;
            rows.append({.kind = NoteCardRow::Kind::folder,
                         .id = row.folder.id,
                         .title = row.folder.name,
                         .meta = QString::number(row.noteCount)});
        } else {
            rows.append({.kind = NoteCardRow::Kind::note,
                         .id = row.note.id,
                         .title = row.note.title,
                         .preview = row.note.preview,
                         .meta = row.note.listTime,
                         .pinned = row.note.pinned,
                         .selected = m_expanded && m_selected == row.note.id});
        }
    }
    const bool wasEmpty = empty();
    m_rowData = std::move(data);
    m_rows->setRows(std::move(rows));
    // The list model has the new rows already; this signal is for the fields beside them. One more
    // note in a filled list changes none of these, so it goes out through the list model alone.
    if (status != m_status || errorText != m_errorText || editing != m_editing || folders != m_folderCount
        || wasEmpty != empty()) {
        m_status = status;
        m_errorText = errorText;
        m_editing = editing;
        m_folderCount = folders;
        Q_EMIT contentChanged();
    }
}

AddSheetOptions NotebookScreenModel::addSheetOptions()
{
    AddSheetOptions options;
    if (isAll())
        return options;
    options.notebookId = m_level.notebookId;
    options.folderId = m_level.folderId;
    // The sheet may call back after the screen is gone, so the callback holds a guarded pointer,
    // which is empty by then.
    const QPointer<NotebookScreenModel> self(this);
    options.onNewFolder = [self] {
        if (self)
            runDetached(self->createFolder());
    };
    return options;
}

void NotebookScreenModel::open(int row)
{
    if (!m_container || m_editing || row < 0 || row >= m_rowData.size())
        return;
    const NotebookRow &item = m_rowData.at(row);
    if (item.kind == NotebookRow::Kind::folder) {
        m_container->read(routerProvider)
            ->push(QStringLiteral("/notebook/") + encoded(m_level.notebookId) + QStringLiteral("/folder/")
                   + encoded(item.folder.id));
        return;
    }
    // The siblings are the level's notes in list order, without the folder rows: with folders f1
    // and f2 before notes a and b, a tap on row 3 opens b with the siblings a, b.
    const QStringList siblings = m_notes.hasValue() ? siblingIds(m_level, m_notes.value()) : QStringList();
    runDetached(openNote(*m_container, item.note.id, siblings, this));
}

void NotebookScreenModel::openMenu(int row, QQuickItem *anchor)
{
    if (m_editing || row < 0 || row >= m_rowData.size())
        return;
    const NotebookRow &item = m_rowData.at(row);
    if (item.kind == NotebookRow::Kind::folder)
        showFolderMenu(item.folder, anchor, std::nullopt, false);
    else
        showNoteMenu(item.note, anchor, std::nullopt);
}

void NotebookScreenModel::openMenuAt(int row, QPointF position)
{
    if (m_editing || row < 0 || row >= m_rowData.size())
        return;
    const NotebookRow &item = m_rowData.at(row);
    if (item.kind == NotebookRow::Kind::folder)
        showFolderMenu(item.folder, nullptr, position, false);
    else
        showNoteMenu(item.note, nullptr, position);
}

void NotebookScreenModel::showNoteMenu(const Note &note, QQuickItem *anchor, std::optional<QPointF> position)
{
    if (!m_container)
        return;
    if (beingCreated(*m_container, note.id)) {
        showOrvaneToast(kStillBeingCreated);
        return;
    }
    ProviderContainer *container = m_container;
    const QPointer<NotebookScreenModel> self(this);
    // Wraps an action so that a tap starts it with the container. The lambdas that use it hold a
    // copy of the note and no pointer to this, so they still work if the screen goes away while
    // the menu is open; Delete alone goes through self.
    const auto run = [container](auto action) { return [container, action] { runDetached(action(*container)); }; };
    QList<SheetMenuItem> items{
        {.icon = QStringLiteral("pen"),
         .label = QStringLiteral("Rename"),
         .onTap = run([note](ProviderContainer &c) { return renameNote(c, note); })},
        {.icon = QStringLiteral("pin"),
         .label = note.pinned ? QStringLiteral("Unpin") : QStringLiteral("Pin"),
         .onTap = run([note](ProviderContainer &c) { return setNotePinned(c, note, !note.pinned); })},
        {.icon = QStringLiteral("copy"),
         .label = QStringLiteral("Duplicate"),
         .onTap = run([note](ProviderContainer &c) { return duplicateNote(c, note); })},
        {.icon = QStringLiteral("file"),
         .label = QStringLiteral("Export Markdown"),
         .onTap = run([note](ProviderContainer &c) { return shareNoteMarkdown(c, note); })},
        {.icon = QStringLiteral("move"),
         .label = QStringLiteral("Move to…"),
         .onTap = run([note](ProviderContainer &c) { return moveNoteByDialog(c, note); })},
        {.icon = QStringLiteral("trash"),
         .label = QStringLiteral("Delete"),
         .onTap =
             [self, note] {
                 if (self)
                     runDetached(self->trashFromList(note));
             },
         .destructive = true},
    };
    runDetached(m_container->read(promptsProvider)
                    ->sheetMenu({.items = std::move(items), .anchor = anchor, .position = position}));
}

// The flag fromOwnView tells whether the folder is the one this screen shows, not a row in its
// parent's list. It is handed on to move and delete, which then leave the screen. The actions work
// with the copy of the folder taken when the menu opened.
void NotebookScreenModel::showFolderMenu(const Folder &folder, QQuickItem *anchor, std::optional<QPointF> position,
                                         bool fromOwnView)
{
    if (!m_container)
        return;
    ProviderContainer *container = m_container;
    const QPointer<NotebookScreenModel> self(this);
    QList<SheetMenuItem> items{
        {.icon = QStringLiteral("pen"),
         .label = QStringLiteral("Rename"),
         .onTap =
             [self, folder] {
                 if (self)
                     runDetached(self->renameFolder(folder));
             }},
        {.icon = QStringLiteral("move"),
         .label = QStringLiteral("Move…"),
         .onTap =
             [self, folder, fromOwnView] {
                 if (self)
                     runDetached(self->moveFolder(folder, fromOwnView));
             }},
        {.icon = QStringLiteral("file"),
         .label = QStringLiteral("Export…"),
         .onTap = [container, folder] { runDetached(showFolderExportSheet(*container, folder)); }},
        {.icon = QStringLiteral("settings"),
         .label = QStringLiteral("Settings"),
         .onTap =
             [self] {
                 if (self)
                     self->openSettings();
             }},
        {.icon = QStringLiteral("trash"),
         .label = QStringLiteral("Delete folder"),
         .onTap =
             [self, folder, fromOwnView] {
                 if (self)
                     runDetached(self->deleteFolder(folder, fromOwnView));
             },
         .destructive = true},
    };
    runDetached(m_container->read(promptsProvider)
                    ->sheetMenu({.items = std::move(items), .anchor = anchor, .position = position}));
}

void NotebookScreenModel::openSettings()
{
    if (!m_container)
        return;
    // The one-pane layout opens the settings hub on top, as the reading pane's menu does.
    if (m_container->read(isExpandedProvider))
        m_container->read(routerProvider)->go(QStringLiteral("/settings"));
    else
        m_container->read(routerProvider)->push(QStringLiteral("/settings/hub"));
}

bool NotebookScreenModel::canDrop(int noteRow, int folderRow) const
{
    if (m_editing || noteRow < 0 || folderRow < 0 || noteRow >= m_rowData.size() || folderRow >= m_rowData.size())
        return false;
    const NotebookRow &note = m_rowData.at(noteRow);
    const NotebookRow &folder = m_rowData.at(folderRow);
    // A missing folder id differs from any folder's id, so a note on the top level may go into
    // each listed folder; a note already in the target may not.
    return note.kind == NotebookRow::Kind::note && folder.kind == NotebookRow::Kind::folder
        && note.note.folderId != folder.folder.id;
}

void NotebookScreenModel::drop(int noteRow, int folderRow)
{
    if (!canDrop(noteRow, folderRow))
        return;
    runDetached(dropNoteIntoFolder(m_rowData.at(noteRow).note, m_rowData.at(folderRow).folder));
}

QCoro::Task<void> NotebookScreenModel::dropNoteIntoFolder(Note note, Folder folder)
{
    if (!m_container || note.folderId == folder.id)
        co_return;
    if (beingCreated(*m_container, note.id)) {
        showOrvaneToast(kStillBeingCreated);
        co_return;
    }
    // Held before the first wait: the refresh and the Undo must not need this screen.
    ProviderContainer *container = m_container;
    // The level's notebook serves as the target: folder rows exist only on a notebook's own
    // levels, not at "all".
    const QString notebookId = m_level.notebookId;
    // The folder the note leaves, kept for the Undo: a note dropped from f1 into f2 goes back to
    // f1, and one without a folder goes back to the top level.
    const std::optional<QString> previous = note.folderId;
    const QString target = notebookId;
    auto repository = repositoryOf(*container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto moving = repo->moveNote(note.id, target, folder.id);
    co_await moving;
    // Refresh and toast come after the store call: if that fails, neither happens, and no Undo is
    // offered for a move that did not take place.
    refreshNotesContainer(*container);
    const QString noteId = note.id;
    showOrvaneToast(QStringLiteral("Moved to ") + folder.name,
                    {.action = ToastAction{QStringLiteral("Undo"), [container, noteId, target, previous] {
                                               runDetached(moveBack(*container, noteId, target, previous));
                                           }}});
}

// Asks nothing first; the toast offers Undo instead. That action captures the container and the
// note's id, not the screen, so it works after this list is gone.
QCoro::Task<void> NotebookScreenModel::trashFromList(Note note)
{
    if (!m_container)
        co_return;
    ProviderContainer *container = m_container;
    auto repository = repositoryOf(*container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto trashing = repo->trashNote(note.id);
    co_await trashing;
    refreshNotesContainer(*container);
    const QString noteId = note.id;
    showOrvaneToast(QStringLiteral("Moved to Trash"),
                    {.action = ToastAction{QStringLiteral("Undo"),
                                           [container, noteId] { runDetached(restoreTrashed(*container, noteId)); }}});
}

QCoro::Task<void> NotebookScreenModel::renameFolder(Folder folder)
{
    if (!m_container)
        co_return;
    ProviderContainer *container = m_container;
    const std::shared_ptr<Prompts> prompts = container->read(promptsProvider);
    auto asking = prompts->name(
        {.hint = QStringLiteral("Folder name"), .title = QStringLiteral("Rename folder"), .initial = folder.name});
    const std::optional<QString> name = co_await asking;
    if (!name || *name == folder.name)
        co_return;
    auto repository = repositoryOf(*container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto renaming = repo->renameFolder(folder.id, *name);
    co_await renaming;
    refreshNotesContainer(*container);
}

QCoro::Task<void> NotebookScreenModel::moveFolder(Folder folder, bool fromOwnView)
{
    if (!m_container)
        co_return;
    ProviderContainer *container = m_container;
    const QPointer<NotebookScreenModel> self(this);
    auto moving = showFolderMoveSheet(*container, folder, this);
    const bool moved = co_await moving;
    // Leaving is right only if the move took place, the menu belonged to the folder's own screen
    // and that screen still exists; otherwise pop could close a page that is not this one.
    if (moved && fromOwnView && self)
        container->read(routerProvider)->pop();
}

QCoro::Task<void> NotebookScreenModel::deleteFolder(Folder folder, bool fromOwnView)
{
    if (!m_container)
        co_return;
    ProviderContainer *container = m_container;
    const QPointer<NotebookScreenModel> self(this);
    const std::shared_ptr<Prompts> prompts = container->read(promptsProvider);
    auto asking = prompts->confirm(
        {.message = QStringLiteral("The folder and everything inside it move to the Trash. You can restore it — "
                                   "contents intact — anytime."),
         .confirmLabel = QStringLiteral("Delete"),
         .title = QStringLiteral("Delete \"") + folder.name + QStringLiteral("\"?")});
    const std::optional<bool> confirmed = co_await asking;
    // An answer of false and one without a value both stop here, before the store is touched.
    if (confirmed != true)
        co_return;
    auto repository = repositoryOf(*container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto trashing = repo->trashFolder(folder.id);
    co_await trashing;
    refreshNotesContainer(*container);
    // The screen of a deleted folder has nothing left to show, so it is closed after the refresh.
    // Deleted from a row in its parent's list, the folder just drops out and the screen stays.
    if (fromOwnView && self)
        container->read(routerProvider)->pop();
}

QCoro::Task<void> NotebookScreenModel::createFolder()
{
    if (!m_container || isAll())
        co_return;
    ProviderContainer *container = m_container;
    // Notebook and parent are copied before the dialog opens: the new folder goes below the folder
    // shown when it was asked for or, with an empty parent id, on the notebook's top level.
    const QString notebookId = m_level.notebookId;
    const std::optional<QString> parentId = m_level.folderId;
    const std::shared_ptr<Prompts> prompts = container->read(promptsProvider);
    auto asking = prompts->name({.hint = QStringLiteral("Folder name"),
                                 .title = QStringLiteral("New folder"),
                                 .confirmLabel = QStringLiteral("Create")});
    const std::optional<QString> name = co_await asking;
    if (!name)
        co_return;
    auto repository = repositoryOf(*container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto creating = repo->createFolder(notebookId, *name, parentId);
    co_await creating;
    refreshNotesContainer(*container);
}

void NotebookScreenModel::openSortMenu(QQuickItem *anchor)
{
    if (!m_container)
        return;
    ProviderContainer *container = m_container;
    const QPointer<NotebookScreenModel> self(this);
    // The second argument is true only for the manual sort on a notebook's own level; at "all"
    // beginNoteEdit would return without a run. Choosing a sort goes straight to the shared
    // notifier and does not need this screen.
    QList<SheetMenuItem> items = sortMenuItems(
        m_sort, m_sort.sort == NoteSort::manual && !isAll(),
        [container](NoteSort sort) { container->notifier(noteSortProvider).select(sort); },
        [self] {
            if (self)
                self->beginNoteEdit();
        });
    runDetached(container->read(promptsProvider)->sheetMenu({.items = std::move(items), .anchor = anchor}));
}

void NotebookScreenModel::openOverflowMenu(QQuickItem *anchor)
{
    if (!m_container || isAll())
        return;
    if (m_level.folderId)
        runDetached(openCurrentFolderMenu(anchor));
    else
        runDetached(openNotebookMenu(anchor));
}

QCoro::Task<void> NotebookScreenModel::openCurrentFolderMenu(QPointer<QQuickItem> anchor)
{
    if (!m_container || !m_level.folderId)
        co_return;
    // Remembers whether an anchor was given at all, because after the wait a null pointer could
    // also mean that it was destroyed. Called without an anchor, the menu still opens; with one
    // that vanished meanwhile, it does not.
    const bool anchored = !anchor.isNull();
    const QPointer<NotebookScreenModel> self(this);
    // Waits for the folder list instead of using m_folders, which is empty until the folders have
    // loaded.
    auto reading = m_container->readFuture(foldersProvider(m_level.notebookId));
    const QList<Folder> folders = co_await reading;
    if (!self || (anchored && !anchor))
        co_return;
    for (const Folder &folder : folders) {
        if (folder.id == *m_level.folderId) {
            // The last argument marks the folder as the one shown, so a move or deletion also
            // leaves this screen. If the folder is no longer in the list, no menu opens.
            showFolderMenu(folder, anchor, std::nullopt, true);
            co_return;
        }
    }
}

QCoro::Task<void> NotebookScreenModel::openNotebookMenu(QPointer<QQuickItem> anchor)
{
    if (!m_container || isAll())
        co_return;
    const bool anchored = !anchor.isNull();
    const QPointer<NotebookScreenModel> self(this);
    ProviderContainer *container = m_container;
    const QString notebookId = m_level.notebookId;
    // The level knows only the notebook's id, while the menu's actions need the whole notebook, so
    // it is looked up in the list; if it is not there, no menu opens.
    auto reading = container->readFuture(notebooksProvider);
    const QList<Notebook> notebooks = co_await reading;
    if (!self || (anchored && !anchor))
        co_return;
    const auto found = std::find_if(notebooks.cbegin(), notebooks.cend(),
                                    [&notebookId](const Notebook &n) { return n.id == notebookId; });
    if (found == notebooks.cend())
        co_return;
    const Notebook notebook = *found;
    // Moving or deleting the notebook takes away what this screen shows, so both items go through
    // here and end at the library once they report true. Rename, duplicate and export do not.
    const auto goHome = [container, self](QCoro::Task<bool> action) {
        runDetached(goHomeAfter(container, QPointer<QObject>(self.data()), std::move(action)));
    };
    QList<SheetMenuItem> items{
        {.icon = QStringLiteral("pen"),
         .label = QStringLiteral("Rename"),
         .onTap = [container, notebook] { runDetached(renameNotebook(*container, notebook)); }},
        {.icon = QStringLiteral("copy"),
         .label = QStringLiteral("Duplicate"),
         .onTap = [container, notebook] { runDetached(duplicateNotebook(*container, notebook, true)); }},
        {.icon = QStringLiteral("move"),
         .label = QStringLiteral("Move to folder…"),
         .onTap = [container, notebook, goHome] { goHome(showNotebookMoveSheet(*container, notebook)); }},
        {.icon = QStringLiteral("file"),
         .label = QStringLiteral("Export…"),
         .onTap = [container, notebookId] { runDetached(showNotebookExportSheet(*container, notebookId)); }},
        {.icon = QStringLiteral("settings"),
         .label = QStringLiteral("Settings"),
         .onTap =
             [self] {
                 if (self)
                     self->openSettings();
             }},
        {.icon = QStringLiteral("trash"),
         .label = QStringLiteral("Delete notebook"),
         .onTap =
             [container, notebook, self, goHome] {
                 if (self)
                     goHome(deleteNotebook(*container, notebook, self));
             },
         .destructive = true},
    };
    auto menu = container->read(promptsProvider)->sheetMenu({.items = std::move(items), .anchor = anchor});
    co_await menu;
}

void NotebookScreenModel::openAddSheet()
{
    if (m_container)
        runDetached(showAddSheet(*m_container, this, addSheetOptions()));
}

void NotebookScreenModel::openSearch()
{
    if (m_container)
        m_container->read(routerProvider)->push(QStringLiteral("/search"));
}

void NotebookScreenModel::back()
{
    if (m_container)
        m_container->read(routerProvider)->pop();
}

void NotebookScreenModel::firstFrameShown()
{
    // Only the notebook is recorded, also from a folder's screen: showing folder f1 of notebook n1
    // records n1.
    if (m_container)
        m_container->notifier(launchPreferencesProvider).recordLastNotebook(m_level.notebookId);
}

void NotebookScreenModel::beginNoteEdit()
{
    if (!m_container || isAll())
        return;
    const QList<Note> notes = m_notes.hasValue() ? m_notes.value() : QList<Note>();
    // The key ties the run to this level; the watch on the run then turns m_editing on through
    // rebuild. The first ids follow the stored positions, and there are none if the notes have not
    // loaded yet.
    m_container->notifier(noteManualEditProvider).begin(reorderSeed(m_level, notes), m_level.key());
}

// Ends the run without a store call, so its order is dropped and rebuild shows the notes in the
// provider's order again.
void NotebookScreenModel::cancelNoteEdit()
{
    if (m_container)
        m_container->notifier(noteManualEditProvider).end();
}

void NotebookScreenModel::moveInRun(int from, int to)
{
    // The run is given note ids only, so both indexes count notes without the folder rows: behind
    // two folders, the third note is 2, not 4.
    if (m_container && m_editing)
        m_container->notifier(noteManualEditProvider).reorder(from, to);
}

void NotebookScreenModel::openPresetMenu(QQuickItem *anchor)
{
    if (!m_container)
        return;
    const QPointer<NotebookScreenModel> self(this);
    QList<SheetMenuItem> items = sortPresetItems([self](NoteSort sort, bool ascending) {
        if (self)
            runDetached(self->applyPreset(sort, ascending));
    });
    runDetached(m_container->read(promptsProvider)->sheetMenu({.items = std::move(items), .anchor = anchor}));
}

QCoro::Task<void> NotebookScreenModel::applyPreset(NoteSort sort, bool ascending)
{
    if (!m_container)
        co_return;
    ProviderContainer *container = m_container;
    const NotebookLevel level = m_level;
    auto repository = repositoryOf(*container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    // The query asks for the notebook, not the level, so siblingIds narrows the answer to this
    // level before the run takes the ids. Nothing is stored here, and the sort setting stays as it
    // is.
    auto reading = repo->getNotesInNotebook(level.notebookId, sort, ascending);
    const QList<Note> notes = co_await reading;
    container->notifier(noteManualEditProvider).reseed(siblingIds(level, notes));
}

void NotebookScreenModel::confirmNoteEdit()
{
    runDetached(runConfirmNoteEdit());
}

QCoro::Task<void> NotebookScreenModel::runConfirmNoteEdit()
{
    // False also while a run belongs to another level, so that run's order is not stored from
    // here.
    if (!m_container || !m_editing)
        co_return;
    ProviderContainer *container = m_container;
    // Copied before the waits, so that the order stored is the one shown at the tap even if the
    // run changes meanwhile.
    const QStringList ids = m_run.ids;
    auto repository = repositoryOf(*container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto storing = repo->setNoteOrder(ids);
    co_await storing;
    // Sort and run change only after the order is stored: if storing fails, the run stays open
    // with its order. The refresh comes last, when both have their new state.
    container->notifier(noteSortProvider).set();
    container->notifier(noteManualEditProvider).end();
    refreshNotesContainer(*container);
}

} // namespace orvane
