/*
 * Holds note card rows for a view and tells it as little as possible about each new list. An
 * incoming list is first compared whole, then by kind and id alone, which decides between no
 * signal, a signal per changed row and a full reset. The view then reads the values back through
 * the roles.
 */
#include "core/widgets/note_card_list_model.h"

#include <algorithm>

namespace orvane {

namespace {

QString kindName(NoteCardRow::Kind kind)
{
    switch (kind) {
    case NoteCardRow::Kind::section:
        return QStringLiteral("section");
    case NoteCardRow::Kind::notebook:
        return QStringLiteral("notebook");
    case NoteCardRow::Kind::folder:
        return QStringLiteral("folder");
    case NoteCardRow::Kind::note:
        break;
    }
    return QStringLiteral("note");
}

// This form of std::equal also takes the second end, so lists of different lengths compare unequal
// instead of being read past the end.
bool sameEntries(const QList<NoteCardRow> &a, const QList<NoteCardRow> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), [](const NoteCardRow &x, const NoteCardRow &y) {
        return x.kind == y.kind && x.id == y.id;
    });
}

} // namespace

NoteCardListModel::NoteCardListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void NoteCardListModel::setRows(QList<NoteCardRow> rows)
{
    if (rows == m_rows)
        return;
    // An added, removed or moved entry ends in a reset, which makes the view rebuild its
    // delegates.
    if (!sameEntries(rows, m_rows)) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // Both lists have the same length here, so one index fits both. If the selection moves from
    // row 2 to row 5, only those two rows are signalled.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i) == m_rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed);
    }
}

int NoteCardListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NoteCardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const NoteCardRow &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return kindName(row.kind);
    case IdRole:
        return row.id;
    case TitleRole:
        return row.title;
    case PreviewRole:
        return row.preview;
    case MetaRole:
        return row.meta;
    case PinnedRole:
        return row.pinned;
    case SelectedRole:
        return row.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> NoteCardListModel::roleNames() const
{
    // The id is exposed as "entryId" because QML reserves the name "id" and a delegate could not
    // declare it as a property.
    return {
        {KindRole, "kind"},         {IdRole, "entryId"},        {TitleRole, "title"},       {PreviewRole, "preview"},
        {MetaRole, "meta"},         {PinnedRole, "pinned"},     {SelectedRole, "selected"},
    };
}

} // namespace orvane
