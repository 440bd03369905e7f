/*
 * Holds the export dialog's state as a flat list model, with the ticks kept as a set of notebook
 * ids beside the list. The two factories decide whether it is a notebook or a folder dialog, and
 * that mode stays fixed. Toggling and format changes emit the signals that make the bound texts
 * and the button refresh, and confirm() emits submitted, after which picks() and archive() give
 * the result.
 */
#include "features/notes/actions/export_dialog_model.h"

namespace orvane {

ExportDialogModel::ExportDialogModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

ExportDialogModel *ExportDialogModel::forNotebooks(QList<Notebook> notebooks, const QString &preselectedId,
                                                   QObject *parent)
{
    auto *model = new ExportDialogModel(parent);
    model->m_picksNotebooks = true;
    for (const Notebook &notebook : notebooks) {
        // Only an id found in the list is ticked; a stale one would enable the button while
        // picks() stayed empty.
        if (notebook.id == preselectedId)
            model->m_selected.insert(preselectedId);
    }
    // Moved last, as the loop above still reads the list.
    model->m_notebooks = std::move(notebooks);
    return model;
}

// Leaves the list empty and m_picksNotebooks false, which is why canExport() holds from the start.
ExportDialogModel *ExportDialogModel::forFolder(const QString &folderName, QObject *parent)
{
    auto *model = new ExportDialogModel(parent);
    model->m_subtitle = QStringLiteral("“%1” and everything inside it.").arg(folderName);
    return model;
}

QString ExportDialogModel::title() const
{
    return m_picksNotebooks ? QStringLiteral("Export notebooks") : QStringLiteral("Export folder");
}

void ExportDialogModel::setArchive(bool archive)
{
    // Choosing the current format again emits nothing.
    if (m_archive == archive)
        return;
    m_archive = archive;
    Q_EMIT archiveChanged();
}

QString ExportDialogModel::description() const
{
    if (m_picksNotebooks) {
        return m_archive ? QStringLiteral("One orvane-notebooks.zip you can share. Best for emailing or moving between "
                                          "devices.")
                         : QStringLiteral("A folder of Markdown files for each notebook. Best for opening in other "
                                          "apps.");
    }
    return m_archive ? QStringLiteral("One .zip you can share. Best for emailing or moving between devices.")
                     : QStringLiteral("A folder of Markdown files. Best for opening in other apps.");
}

// One tick gives "Export 1 notebook", two give "Export 2 notebooks"; with none, or for a folder,
// it is plain "Export".
QString ExportDialogModel::buttonText() const
{
    const qsizetype count = m_selected.size();
    if (!m_picksNotebooks || count == 0)
        return QStringLiteral("Export");
    return QStringLiteral("Export %1 %2").arg(count).arg(count == 1 ? QStringLiteral("notebook")
                                                                    : QStringLiteral("notebooks"));
}

bool ExportDialogModel::canExport() const
{
    return !m_picksNotebooks || !m_selected.isEmpty();
}

// Walks the list and not the set, because a QSet has no stable order.
QList<Notebook> ExportDialogModel::picks() const
{
    QList<Notebook> picked;
    for (const Notebook &notebook : m_notebooks) {
        if (m_selected.contains(notebook.id))
            picked.append(notebook);
    }
    return picked;
}

void ExportDialogModel::toggle(int row)
{
    if (row < 0 || row >= m_notebooks.size())
        return;
    const QString id = m_notebooks.at(row).id;
    // remove() returns false when the id was not ticked, and then it is added.
    if (!m_selected.remove(id))
        m_selected.insert(id);
    // dataChanged refreshes the row's tick box, selectionChanged the button.
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {SelectedRole});
    Q_EMIT selectionChanged();
}

void ExportDialogModel::confirm()
{
    // Checked here as well, so a call that bypasses the disabled button submits nothing.
    if (canExport())
        Q_EMIT submitted();
}

int ExportDialogModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent reports 0.
    return parent.isValid() ? 0 : int(m_notebooks.size());
}

QVariant ExportDialogModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid, foreign and out-of-range indexes before at() is reached.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Notebook &notebook = m_notebooks.at(index.row());
    switch (role) {
    case NameRole:
        return notebook.name;
    case CountRole:
        return notebook.noteCount;
    case SelectedRole:
        return m_selected.contains(notebook.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> ExportDialogModel::roleNames() const
{
    return {{NameRole, "name"}, {CountRole, "count"}, {SelectedRole, "selected"}};
}

} // namespace orvane
