/*
 * Feeds a notebook list screen from shared providers and carries out its commands. start()
 * subscribes to the providers; the callbacks keep the latest values and signal what changed for
 * the screen. rebuild() derives rows and status from the notebook list and the manual edit run
 * together, so a change of either goes through it. Commands run the other way: they push routes,
 * show prompts, steer the edit run or write to the repository, and the writes made here end with
 * refreshNotesContainer().
 */
#include "features/library/library_model.h"

#include "core/app/model_prompt_controller.h"
#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/pipeline/model_providers.h"
#include "core/sync/sync_controller.h"
#include "core/widgets/add/add_sheet.h"
#include "core/widgets/models/model_download_prompt.h"
#include "core/widgets/prompts.h"
#include "features/library/launch_shelf.h"
#include "features/library/sort_menu_items.h"
#include "features/notes/actions/export_hooks.h"
#include "features/notes/actions/move_sheet.h"
#include "features/notes/actions/notebook_actions.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "features/shell/shell_controller.h"
#include "platform/errors/error_description.h"
#include "platform/state/qml_provider_scope.h"
#include "router/pane_layout.h"
#include "router/router.h"

#include <QHash>
#include <QQmlEngine>
#include <QUrl>

#include <algorithm>

namespace orvane {

namespace {

// Makes an id fit into one path segment: "a/b" becomes "a%2Fb", so a slash inside an id cannot
// split the route.
QString encoded(const QString &id)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(id));
}

// The caller gets shared ownership, which keeps the repository alive through the caller's own
// later waits.
QCoro::Task<std::shared_ptr<NoteRepository>> repositoryOf(ProviderContainer &container)
{
    auto opening = container.readFuture(noteRepositoryProvider);
    std::shared_ptr<NoteRepository> repository = co_await opening;
    co_return repository;
}

} // namespace

// Outside a run the given order stands. During one, the run's ids decide both order and
// membership: with ids c, a, x and notebooks a, b, c the rows are c, a. The id x has no notebook
// and is dropped; b is unknown to the run and stays out of the rows while it lasts.
QList<Notebook> libraryRows(const QList<Notebook> &notebooks, const ManualEditState &run)
{
    if (!run.active)
        return notebooks;
    QHash<QString, Notebook> byId;
    for (const Notebook &notebook : notebooks)
        byId.insert(notebook.id, notebook);
    QList<Notebook> rows;
    for (const QString &id : run.ids) {
        const auto found = byId.constFind(id);
        if (found != byId.cend())
            rows.append(*found);
    }
    return rows;
}

LibraryModel::LibraryModel(QObject *parent)
    : QObject(parent)
    , m_rows(new NoteCardListModel(this))
{
}

LibraryModel::~LibraryModel() = default;

void LibraryModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void LibraryModel::start(ProviderContainer &container)
{
    if (m_container)
        return;
    // Set before the subscriptions: the answer of the model check can arrive while the last of
    // them is being made, and maybePromptModelDownload() gives up when there is no container.
    m_container = &container;
    m_watches.push_back(container.watch(notebooksProvider, [this](const AsyncValue<QList<Notebook>> &value) {
        m_notebooks = value;
        rebuild();
    }));
    m_watches.push_back(container.watch(allNotesCountProvider, [this](const AsyncValue<qint64> &value) {
        // A count that is not there yet is shown as 0.
        const int count = value.hasValue() ? int(value.value()) : 0;
        if (count == m_allNotesCount)
            return;
        m_allNotesCount = count;
        Q_EMIT allNotesCountChanged();
    }));
    // openSortMenu() takes the value when the menu opens, so a change needs neither a signal nor a
    // rebuild. Outside a run the rows keep the order in which notebooksProvider delivers them.
    m_watches.push_back(container.watch(notebookSortProvider, [this](const SortState &sort) { m_sort = sort; }));
    m_watches.push_back(container.watch(notebookManualEditProvider, [this](const ManualEditState &run) {
        m_run = run;
        rebuild();
    }));
    m_watches.push_back(container.watch(settingsPipProvider, [this](bool pip) {
        if (pip == m_settingsPip)
            return;
        m_settingsPip = pip;
        Q_EMIT settingsPipChanged();
    }));
    m_watches.push_back(container.watch(syncControllerProvider, [this](const SyncStatus &status) {
        // Only this one truth matters to the banner; other sync changes pass it by.
        const bool running = status.phase == SyncPhase::syncing && status.firstRun;
        if (running == m_firstSyncRunning)
            return;
        m_firstSyncRunning = running;
        Q_EMIT firstSyncRunningChanged();
    }));
    m_watches.push_back(container.watch(isExpandedProvider, [this](bool expanded) {
        m_expanded = expanded;
        updateBottomInset();
    }));
    m_watches.push_back(container.watch(bottomBarsInsetProvider(true), [this](int inset) {
        m_insetWithCapture = inset;
        updateBottomInset();
    }));
    m_watches.push_back(container.watch(bottomBarsInsetProvider(false), [this](int inset) {
        m_insetWithoutCapture = inset;
        updateBottomInset();
    }));
    // The value it holds now counts as well: this container finishes a load that needs no wait
    // (the model check only looks at two files) while the first listener subscribes, so waiting
    // for a later change would never make the offer on a first start.
    m_watches.push_back(container.watch(modelsAvailableProvider,
                                        [this](const AsyncValue<bool> &value) { modelsAvailabilityChanged(value); }));
}

// Decides once per model. The first known answer uses up the chance, whether true or false, so
// models that appear or vanish later bring no offer from here.
void LibraryModel::modelsAvailabilityChanged(const AsyncValue<bool> &value)
{
    if (m_modelsSeen)
        return;
    // Loading or failed: the last value it had, if any; none yet means keep waiting.
    if (value.hasValue())
        m_modelsKnown = value.value();
    if (!m_modelsKnown)
        return;
    m_modelsSeen = true;
    if (!*m_modelsKnown)
        runDetached(maybePromptModelDownload());
}

QCoro::Task<void> LibraryModel::maybePromptModelDownload()
{
    if (!m_container)
        co_return;
    ProviderContainer *container = m_container;
    const QPointer<LibraryModel> self(this);
    auto &prompted = container->notifier(modelPromptShownProvider);
    auto asking = prompted.wasPrompted();
    if (co_await asking)
        co_return;
    // Marked before it shows: the offer is made once per installation, however it ends.
    auto marking = prompted.markShown();
    co_await marking;
    try {
        // The result is dropped on purpose: the wait is there so that the size has been loaded by
        // the time the prompt opens.
        auto reading = container->readFuture(deviceRamProvider);
        co_await reading;
    } catch (...) {
        // The memory size only informs the model choice; the offer stands without it.
    }
    // The waits above may outlast the library screen; without it no prompt is shown.
    if (!self)
        co_return;
    auto showing = showModelDownloadPrompt(*container);
    co_await showing;
}

// Both insets are kept current whatever the layout, so a switch of layout only picks the other
// stored number. The comparison is made on the picked value: a change of the inset not in use
// emits nothing.
void LibraryModel::updateBottomInset()
{
    const int inset = m_expanded ? m_insetWithoutCapture : m_insetWithCapture;
    if (inset == m_bottomInset)
        return;
    m_bottomInset = inset;
    Q_EMIT bottomInsetChanged();
}

QString LibraryModel::status() const
{
    return m_shownStatus;
}

void LibraryModel::rebuild()
{
    QString status = QStringLiteral("list");
    QString errorText;
    // An error goes before a value, so a failed reload shows the error even if an older list is
    // still held. "loading" needs the absence of both; a reload with a list in hand stays on
    // "list".
    if (m_notebooks.hasError()) {
        status = QStringLiteral("error");
        errorText = errorMessage(m_notebooks.error());
    } else if (!m_notebooks.hasValue()) {
        status = QStringLiteral("loading");
    }
    QList<Notebook> data;
    if (status == QStringLiteral("list"))
        data = libraryRows(m_notebooks.value(), m_run);
    QList<NoteCardRow> rows;
    rows.reserve(data.size());
    for (const Notebook &notebook : data) {
        rows.append({.kind = NoteCardRow::Kind::notebook,
                     .id = notebook.id,
                     .title = notebook.name,
                     .meta = QString::number(notebook.noteCount)});
    }
    // The view passes row indices back to open() and the menus, which look them up in m_rowData.
    // Both lists are therefore replaced together and in the same order, or a tap would reach the
    // wrong notebook.
    m_rowData = std::move(data);
    m_rows->setRows(std::move(rows));
    // contentChanged covers the status, the error text and the editing flag. A change in the rows
    // alone is left to the list model, which has just received them.
    if (status != m_shownStatus || errorText != m_errorText || m_run.active != m_shownEditing) {
        m_shownStatus = status;
        m_errorText = errorText;
        m_shownEditing = m_run.active;
        Q_EMIT contentChanged();
    }
}

AddSheetOptions LibraryModel::addSheetOptions()
{
    AddSheetOptions options;
    // The sheet may still be open when the library is gone; the guarded pointer then turns the
    // callback into a no-op.
    const QPointer<LibraryModel> self(this);
    options.onNewNotebook = [self] {
        if (self)
            runDetached(self->createNotebook());
    };
    return options;
}

void LibraryModel::openSearch()
{
    if (m_container)
        m_container->read(routerProvider)->push(QStringLiteral("/search"));
}

void LibraryModel::openSettings()
{
    if (!m_container)
        return;
    // The two-pane layout keeps the settings in the list column, as the rail does.
    if (m_container->read(isExpandedProvider))
        m_container->read(routerProvider)->go(QStringLiteral("/settings"));
    else
        m_container->read(routerProvider)->push(QStringLiteral("/settings"));
}

void LibraryModel::openAllNotes()
{
    if (m_container)
        m_container->read(routerProvider)->push(QStringLiteral("/notebook/") + allNotebooksId());
}

void LibraryModel::open(int row)
{
    // Taps do nothing during a manual run. The range check drops -1 as well as the index of a row
    // that a rebuild has just removed.
    if (!m_container || editing() || row < 0 || row >= m_rowData.size())
        return;
    m_container->read(routerProvider)->push(QStringLiteral("/notebook/") + encoded(m_rowData.at(row).id));
}

void LibraryModel::openMenu(int row, QQuickItem *anchor)
{
    if (editing() || row < 0 || row >= m_rowData.size())
        return;
    showNotebookMenu(m_rowData.at(row), anchor, std::nullopt);
}

void LibraryModel::openMenuAt(int row, QPointF position)
{
    if (editing() || row < 0 || row >= m_rowData.size())
        return;
    showNotebookMenu(m_rowData.at(row), nullptr, position);
}

// openMenu() supplies an item to anchor to, openMenuAt() a point and no item. The actions capture
// the notebook by value, not its row, so they act on the one the menu was opened for even if a
// rebuild shifts the rows while it is open.
void LibraryModel::showNotebookMenu(const Notebook &notebook, QQuickItem *anchor, std::optional<QPointF> position)
{
    if (!m_container)
        return;
    ProviderContainer *container = m_container;
    const QPointer<LibraryModel> self(this);
    const QString notebookId = notebook.id;
    QList<SheetMenuItem> items{
        {.icon = QStringLiteral("pen"),
         .label = QStringLiteral("Rename"),
         .onTap = [container, notebook] { runDetached(renameNotebook(*container, notebook)); }},
        {.icon = QStringLiteral("copy"),
         .label = QStringLiteral("Duplicate"),
         // The copy shows up in the list at once; a toast would only repeat it.
         .onTap = [container, notebook] { runDetached(duplicateNotebook(*container, notebook, false)); }},
        {.icon = QStringLiteral("move"),
         .label = QStringLiteral("Move to folder…"),
         .onTap = [container, notebook] { runDetached(showNotebookMoveSheet(*container, notebook)); }},
        {.icon = QStringLiteral("file"),
         .label = QStringLiteral("Export…"),
         .onTap = [container, notebookId] { runDetached(showNotebookExportSheet(*container, notebookId)); }},
        {.icon = QStringLiteral("trash"),
         .label = QStringLiteral("Delete notebook"),
         .onTap =
             [container, notebook, self] {
                 // Deleting is the one action here that also takes the model, so it is skipped
                 // once the model is gone; the others need only the container.
                 if (self)
                     runDetached(deleteNotebook(*container, notebook, self));
             },
         .destructive = true},
    };
    runDetached(container->read(promptsProvider)
                    ->sheetMenu({.items = std::move(items), .anchor = anchor, .position = position}));
}

void LibraryModel::openSortMenu(QQuickItem *anchor)
{
    if (!m_container)
        return;
    ProviderContainer *container = m_container;
    const QPointer<LibraryModel> self(this);
    // Choosing a sort goes through the container alone. Starting a manual run needs the model's
    // notebook list, hence the check of the guarded pointer in the second callback.
    QList<SheetMenuItem> items = sortMenuItems(
        m_sort, m_sort.sort == NoteSort::manual,
        [container](NoteSort sort) { container->notifier(notebookSortProvider).select(sort); },
        [self] {
            if (self)
                self->beginNotebookEdit();
        });
    runDetached(container->read(promptsProvider)->sheetMenu({.items = std::move(items), .anchor = anchor}));
}

void LibraryModel::openAddSheet()
{
    if (m_container)
        runDetached(showAddSheet(*m_container, this, addSheetOptions()));
}

// Once the name has been asked for, only locals are used, so a notebook confirmed while the
// library is closing is still created. A prompt that returns no name ends it with nothing written.
QCoro::Task<void> LibraryModel::createNotebook()
{
    if (!m_container)
        co_return;
    ProviderContainer *container = m_container;
    const std::shared_ptr<Prompts> prompts = container->read(promptsProvider);
    auto asking = prompts->name({.hint = QStringLiteral("Notebook name"),
                                 .title = QStringLiteral("New notebook"),
                                 .confirmLabel = QStringLiteral("Create")});
    const std::optional<QString> name = co_await asking;
    if (!name)
        co_return;
    auto repository = repositoryOf(*container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto creating = repo->createNotebook(*name);
    co_await creating;
    refreshNotesContainer(*container);
}

// Seeds the run from the stored positions, not from the order on display, which may follow another
// sort. Positions 2, 0, 1 for a, b, c give b, c, a; equal positions keep the order of the list,
// since the sort is stable. Without a loaded list the run begins empty.
void LibraryModel::beginNotebookEdit()
{
    if (!m_container)
        return;
    QList<Notebook> notebooks = m_notebooks.hasValue() ? m_notebooks.value() : QList<Notebook>();
    std::stable_sort(notebooks.begin(), notebooks.end(),
                     [](const Notebook &a, const Notebook &b) { return a.position < b.position; });
    QStringList ids;
    ids.reserve(notebooks.size());
    for (const Notebook &notebook : notebooks)
        ids.append(notebook.id);
    m_container->notifier(notebookManualEditProvider).begin(ids);
}

// Nothing is written to the repository, so the order worked out in the run is lost.
void LibraryModel::cancelNotebookEdit()
{
    if (m_container)
        m_container->notifier(notebookManualEditProvider).end();
}

// Touches the run only; the rows follow through the watch on it, and the repository gets the order
// in runConfirmNotebookEdit().
void LibraryModel::moveInRun(int from, int to)
{
    if (m_container && editing())
        m_container->notifier(notebookManualEditProvider).reorder(from, to);
}

void LibraryModel::openPresetMenu(QQuickItem *anchor)
{
    if (!m_container)
        return;
    const QPointer<LibraryModel> self(this);
    QList<SheetMenuItem> items = sortPresetItems([self](NoteSort sort, bool ascending) {
        if (self)
            runDetached(self->applyPreset(sort, ascending));
    });
    runDetached(m_container->read(promptsProvider)->sheetMenu({.items = std::move(items), .anchor = anchor}));
}

// Lets the repository do the sorting and passes the resulting ids to the run, so a preset is a
// starting point that can still be rearranged or cancelled. The ids come from a fresh read and not
// from m_notebooks, whose order follows the current sort.
QCoro::Task<void> LibraryModel::applyPreset(NoteSort sort, bool ascending)
{
    if (!m_container)
        co_return;
    ProviderContainer *container = m_container;
    auto repository = repositoryOf(*container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto reading = repo->getNotebooks(sort, ascending);
    const QList<Notebook> notebooks = co_await reading;
    QStringList ids;
    ids.reserve(notebooks.size());
    for (const Notebook &notebook : notebooks)
        ids.append(notebook.id);
    container->notifier(notebookManualEditProvider).reseed(ids);
}

void LibraryModel::confirmNotebookEdit()
{
    runDetached(runConfirmNotebookEdit());
}

QCoro::Task<void> LibraryModel::runConfirmNotebookEdit()
{
    if (!m_container || !editing())
        co_return;
    ProviderContainer *container = m_container;
    // The ids the run holds: a notebook gone meanwhile is among them and is skipped by the store.
    const QStringList ids = m_run.ids;
    auto repository = repositoryOf(*container);
    const std::shared_ptr<NoteRepository> repo = co_await repository;
    auto storing = repo->setNotebookOrder(ids);
    co_await storing;
    // These steps come after the store on purpose: if storing throws, they are skipped and the run
    // stays open with its order, ready to be confirmed again.
    container->notifier(notebookSortProvider).set();
    container->notifier(notebookManualEditProvider).end();
    refreshNotesContainer(*container);
}

void LibraryModel::firstFrameShown()
{
    // The model is passed as a guarded pointer, so the launch code can tell after its waits
    // whether this library still exists.
    if (m_container)
        runDetached(maybeOpenLaunchShelf(*m_container, this));
}

} // namespace orvane
