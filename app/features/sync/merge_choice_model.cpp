/*
 * Serves a fixed table of answers as list rows, with the selected row number as the only state
 * that changes. select() moves that number and signals the rows affected, while data() works out
 * the selected role by comparing against it, so exactly one row is selected at a time.
 */
#include "features/sync/merge_choice_model.h"

namespace orvane {

using namespace Qt::Literals::StringLiterals;

// Built on the first call and shared by all models. A position here is the row number, and the
// selection starts at row 0, so reordering the entries also changes the default answer.
const QList<MergeChoiceModel::Option> &MergeChoiceModel::options()
{
    static const QList<Option> all = {
        {MergeStrategy::autoMerge, u"Auto-merge"_s, u"Recommended"_s,
         u"Combine notebooks and folders that share a name without overwriting duplicates."_s},
        {MergeStrategy::keepSeparate, u"Keep separate"_s, {}, u"Leave the synced notebooks beside your local ones."_s},
        {MergeStrategy::discardLocal, u"Discard local notes"_s, {},
         u"Move this device’s notes to the Trash and keep only the synced notes. You can recover them from the "
         u"Trash."_s},
    };
    return all;
}

MergeChoiceModel::MergeChoiceModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void MergeChoiceModel::select(int row)
{
    if (row < 0 || row >= options().size() || row == m_selected)
        return;
    const int previous = m_selected;
    m_selected = row;
    // Both rows change: going from 0 to 2 must unmark row 0 as well as mark row 2.
    Q_EMIT dataChanged(index(previous), index(previous), {SelectedRole});
    Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    Q_EMIT selectedIndexChanged();
}

int MergeChoiceModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so rows themselves have no children.
    return parent.isValid() ? 0 : int(options().size());
}

QVariant MergeChoiceModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Option &option = options().at(index.row());
    switch (role) {
    case LabelRole:
        return option.label;
    case BadgeRole:
        return option.badge;
    case DescriptionRole:
        return option.description;
    case SelectedRole:
        return index.row() == m_selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> MergeChoiceModel::roleNames() const
{
    return {{LabelRole, "label"}, {BadgeRole, "badge"}, {DescriptionRole, "description"}, {SelectedRole, "selected"}};
}

} // namespace orvane
