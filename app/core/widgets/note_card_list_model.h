#pragma once

// The rows of a list of note cards (NoteCard.qml), with optional section labels between them: the
// search results, the Trash, and the note lists of notebooks. The owning view model builds plain
// rows and hands them over whole; the model tells the view only what changed when the same
// entries stay in the same order (a selection moving, a label ageing) and starts over otherwise.
//
//   NoteCardListModel rows;
//   rows.setRows({NoteCardRow{.id = note.id, .title = note.title, .preview = note.preview,
//                             .meta = note.listTime}});
//
//   ListView { model: vm.rows; delegate: NoteCard { required property string title; ... } }

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

/// One row: a section label or one card.
struct NoteCardRow {
    /// What the row stands for; the owner reads it back when the row is acted on.
    enum class Kind { section, note, notebook, folder };

    Kind kind = Kind::note;
    /// The note, notebook or folder id; empty for a section label.
    QString id;
    /// The card's first line, or the section label's text.
    QString title;
    QString preview;
    /// The label at the card's top right.
    QString meta;
    bool pinned = false;
    bool selected = false;

    bool operator==(const NoteCardRow &) const = default;
};

class NoteCardListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Note card rows come from a screen's view model")

public:
    enum Role {
        /// "section", "note", "notebook" or "folder".
        KindRole = Qt::UserRole + 1,
        IdRole,
        TitleRole,
        PreviewRole,
        MetaRole,
        PinnedRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    explicit NoteCardListModel(QObject *parent = nullptr);

    const QList<NoteCardRow> &rows() const { return m_rows; }
    /// Shows `rows`: changed roles only when the kinds and ids are the same, in the same order.
    void setRows(QList<NoteCardRow> rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<NoteCardRow> m_rows;
};

} // namespace orvane
