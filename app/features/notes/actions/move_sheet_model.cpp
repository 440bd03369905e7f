/*
 * Presents the move dialog's choices as one flat list of rows and carries out the action behind a
 * tapped row. What is listed depends on two pieces of state: the chosen notebook, and the path of
 * folders opened inside it. Taps and provider updates change that state or the cached lists and
 * then call rebuild, which works out the rows afresh and resets the view only if they differ.
 * Picks and the special action go through run, which holds the busy flag during the action,
 * reports a failure, and signals success so that the dialog can close.
 */
#include "features/notes/actions/move_sheet_model.h"

#include "core/app/event_log.h"
#include "core/widgets/toast_service.h"
#include "features/notes/providers/note_read_providers.h"
#include "platform/errors/error_description.h"
#include "core/app/run_detached.h"

#include <QPointer>

namespace orvane {

namespace {

// What a list provider holds while it loads, or after it failed: nothing to offer.
template<typename T>
QList<T> listOf(const AsyncValue<QList<T>> &value)
{
    return value.hasValue() ? value.value() : QList<T>();
}

} // namespace

MoveSheetModel::MoveSheetModel(ProviderContainer &container, MoveSheetOptions options, QObject *parent)
    : QAbstractListModel(parent)
    , m_container(container)
    , m_options(std::move(options))
{
    // The constructor does not rebuild by itself, so the first rows come from this callback. It
    // also fires while a notebook is open; rebuild then lists folders, and the chosen notebook
    // stays as the copy taken when it was picked.
    m_notebooksWatch = m_container.watch(notebooksProvider, [this](const AsyncValue<QList<Notebook>> &notebooks) {
        m_notebooks = listOf(notebooks);
        rebuild();
    });
}

MoveSheetModel::~MoveSheetModel() = default;

QString MoveSheetModel::header() const
{
    // The title is shown as given and only names are upper-cased: with "Work" chosen and "Plans"
    // opened the header reads "PLANS", and "WORK" after one step back.
    if (!m_notebook)
        return m_options.title;
    return (m_path.isEmpty() ? m_notebook->name : m_path.back().name).toUpper();
}

QString MoveSheetModel::emptyHint() const
{
    if (m_notebook || !m_rows.isEmpty() || !m_options.emptyRootHint)
        return {};
    return *m_options.emptyRootHint;
}

void MoveSheetModel::activate(int row)
{
    if (m_busy || row < 0 || row >= m_rows.size())
        return;
    // Taken by value, because choosing a notebook replaces m_rows while this row is still in
    // scope.
    const Row picked = m_rows.at(row);
    switch (picked.kind) {
    case RowKind::special:
        if (m_options.onSpecial) {
            // The lambda gets its own copy of the action, and run keeps that lambda in its
            // coroutine frame. Whatever the action captured therefore stays alive while it is
            // suspended, even if the model and its options are destroyed meanwhile.
            MoveSpecialAction special = m_options.onSpecial;
            runDetached(run([this, special] { return special(m_container); }));
        }
        return;
    case RowKind::notebook:
        for (const Notebook &notebook : std::as_const(m_notebooks)) {
            if (notebook.id == picked.id) {
                chooseNotebook(notebook);
                return;
            }
        }
        return;
    case RowKind::root:
    case RowKind::folder: {
        if (!m_options.pick)
            return;
        MovePickAction pick = m_options.pick;
        // Root and folder rows are built only while a notebook is chosen, so m_notebook has a
        // value here.
        const QString notebookId = m_notebook->id;
        // A root row carries the notebook's id, which must not be passed on as a folder id; the
        // root is expressed as no folder.
        const std::optional<QString> folderId =
            picked.kind == RowKind::folder ? std::optional<QString>(picked.id) : std::nullopt;
        runDetached(run([this, pick, notebookId, folderId] { return pick(m_container, notebookId, folderId); }));
        return;
    }
    }
}

void MoveSheetModel::open(int row)
{
    // Only folder rows with an offered child have canOpen set, so this also turns away notebook,
    // root and special rows.
    if (m_busy || row < 0 || row >= m_rows.size() || !m_rows.at(row).canOpen)
        return;
    const QString id = m_rows.at(row).id;
    for (const Folder &folder : m_folders) {
        if (folder.id == id) {
            m_path.append(folder);
            Q_EMIT levelChanged();
            rebuild();
            return;
        }
    }
}

void MoveSheetModel::back()
{
    if (m_busy || !m_notebook)
        return;
    if (!m_path.isEmpty()) {
        m_path.removeLast();
    } else {
        // Already at the notebook's root, so the notebook itself is left. Its folder watch is
        // cancelled too, or later changes would refill m_folders for a notebook that is no longer
        // shown.
        m_notebook.reset();
        m_foldersWatch.cancel();
        m_folders.clear();
    }
    Q_EMIT levelChanged();
    rebuild();
}

void MoveSheetModel::chooseNotebook(const Notebook &notebook)
{
    // Set before the watch starts, since its callback rebuilds and must find the new notebook with
    // an empty path and none of the previous notebook's folders.
    m_notebook = notebook;
    m_path.clear();
    m_folders.clear();
    // Rebuilt at once from what the provider holds, and again whenever it changes.
    m_foldersWatch = m_container.watch(foldersProvider(notebook.id), [this](const AsyncValue<QList<Folder>> &folders) {
        m_folders = listOf(folders);
        rebuild();
    });
    Q_EMIT levelChanged();
    // If the watch has already built these rows, rebuild finds them equal and resets nothing.
    rebuild();
}

void MoveSheetModel::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QCoro::Task<void> MoveSheetModel::run(std::function<QCoro::Task<void>()> action)
{
    if (m_busy)
        co_return;
    setBusy(true);
    // The model can be destroyed while the action is awaited, so no member is touched afterwards
    // until this pointer has been checked.
    const QPointer<MoveSheetModel> self(this);
    const QString success = m_options.successMessage;
    std::exception_ptr failure;
    try {
        auto acting = action();
        co_await acting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The dialog stays open, so the user can try another place or leave.
        EventLog::log(QStringLiteral("move.failed"), describeError(failure));
        setBusy(false);
        const QString reason = errorMessage(failure);
        showOrvaneToast(reason.isEmpty() ? QStringLiteral("Couldn't move it there.")
                                         : QStringLiteral("Couldn't move it there.\n") + reason);
        co_return;
    }
    // Closing the dialog may destroy the model, hence the toast text copied to a local earlier.
    // The busy flag stays set after a success, so no second action can start while the dialog
    // closes.
    Q_EMIT succeeded();
    showOrvaneToast(success);
}

QList<Folder> MoveSheetModel::offeredFolders() const
{
    // Descendants of an excluded folder stay in this list but never show. With A, B in A and C in
    // B, excluding B leaves A and C: A has no offered child and cannot be opened, and C's level is
    // never reached.
    QList<Folder> offered;
    for (const Folder &folder : m_folders) {
        if (!m_options.excludeFolderIds.contains(folder.id))
            offered.append(folder);
    }
    return offered;
}

QList<MoveSheetModel::Row> MoveSheetModel::notebookRows() const
{
    QList<Row> rows;
    QList<Row> notebooks;
    for (const Notebook &notebook : m_notebooks) {
        if (m_options.excludeNotebookIds.contains(notebook.id))
            continue;
        notebooks.append(Row{.kind = RowKind::notebook,
                             .id = notebook.id,
                             .icon = QStringLiteral("book"),
                             .title = notebook.name,
                             .chevron = true});
    }
    if (m_options.specialLabel) {
        rows.append(Row{.kind = RowKind::special,
                        .icon = QStringLiteral("plus"),
                        .title = *m_options.specialLabel,
                        .subtitle = m_options.specialSubtitle.value_or(QString())});
    }
    rows.append(notebooks);
    return rows;
}

QList<MoveSheetModel::Row> MoveSheetModel::folderRows() const
{
    const QList<Folder> offered = offeredFolders();
    // No value means the notebook's root, which matches folders without a parent. An opened folder
    // gets no row on its own level; it is picked from the level above.
    const std::optional<QString> level = m_path.isEmpty() ? std::nullopt : std::optional<QString>(m_path.back().id);
    const bool inCurrentNotebook = m_options.currentNotebookId == m_notebook->id;
    QList<Row> rows;
    if (!level) {
        rows.append(Row{.kind = RowKind::root,
                        .id = m_notebook->id,
                        .icon = QStringLiteral("book"),
                        .title = m_notebook->name + QStringLiteral(" (root)"),
                        .selected = inCurrentNotebook && !m_options.currentFolderId});
    }
    for (const Folder &folder : offered) {
        if (folder.parentId != level)
            continue;
        const bool hasChildren = std::any_of(offered.cbegin(), offered.cend(),
                                             [&](const Folder &child) { return child.parentId == folder.id; });
        rows.append(Row{.kind = RowKind::folder,
                        .id = folder.id,
                        .icon = QStringLiteral("folder"),
                        .title = folder.name,
                        .selected = inCurrentNotebook && m_options.currentFolderId == folder.id,
                        .canOpen = hasChildren});
    }
    return rows;
}

void MoveSheetModel::rebuild()
{
    QList<Row> rows = m_notebook ? folderRows() : notebookRows();
    // Skipping equal rows spares the view a reset when a provider reports a change that does not
    // affect this level.
    if (rows == m_rows)
        return;
    // A level holds a handful of rows and changes as a whole.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    Q_EMIT rowsChanged();
}

int MoveSheetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MoveSheetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return QVariant::fromValue(row.kind);
    case IdRole:
        return row.id;
    case IconRole:
        return row.icon;
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case SelectedRole:
        return row.selected;
    case ChevronRole:
        return row.chevron;
    case CanOpenRole:
        return row.canOpen;
    case FolderRole:
        return row.kind == RowKind::folder;
    default:
        return {};
    }
}

QHash<int, QByteArray> MoveSheetModel::roleNames() const
{
    // The id is exposed as "rowId" because "id" is reserved in QML. The view binds to these names,
    // so renaming one means changing the view as well.
    return {{KindRole, "kind"},       {IdRole, "rowId"},         {IconRole, "iconName"},
            {TitleRole, "title"},     {SubtitleRole, "subtitle"}, {SelectedRole, "selected"},
            {ChevronRole, "chevron"}, {CanOpenRole, "canOpen"},
            {FolderRole, "folder"}};
}

} // namespace orvane
