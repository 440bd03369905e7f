#pragma once

// The state of the move dialog (MoveSheet.qml): the notebooks first, then, once one is chosen,
// its folder tree one level at a time; a tap on the notebook's root row or on a folder row picks
// that place and runs the caller's action. The caller says what a pick does, what is left out,
// where the thing being moved is now (marked with a dot) and whether an extra first row offers a
// special action. Nothing is stored until an action runs; one action runs at a time.
//
//   MoveSheetModel model(container, {.title = u"MOVE TO NOTEBOOK"_s, .successMessage = u"Note moved"_s,
//                                    .currentNotebookId = note.notebookId, .pick = moveThere});
//   model.activate(2);        // a row tap: chooses a notebook, or picks a place
//   model.open(3);            // a folder's chevron: opens it
//   model.back();             // the header's back arrow
//
// The lists follow notebooksProvider and foldersProvider while the dialog is open.

#include "core/data/notes/folder.h"
#include "core/data/notes/notebook.h"
#include "platform/state/provider_container.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

/// What a pick does: move the thing to the notebook's root (no folder) or into the folder.
using MovePickAction =
    std::function<QCoro::Task<void>(ProviderContainer &container, QString notebookId, std::optional<QString> folderId)>;
/// What the special row does.
using MoveSpecialAction = std::function<QCoro::Task<void>(ProviderContainer &container)>;

/// How the move dialog is opened.
struct MoveSheetOptions {
    /// The header at the notebook level ("MOVE TO NOTEBOOK").
    QString title;
    /// The toast after a successful action.
    QString successMessage;
    /// Where the thing being moved is now: its notebook, and its folder (none: the root).
    std::optional<QString> currentNotebookId;
    std::optional<QString> currentFolderId;
    QSet<QString> excludeNotebookIds;
    /// Folders not offered; nothing below them can be reached either.
    QSet<QString> excludeFolderIds;
    /// Shown alone when no notebook can be offered and there is no special row.
    std::optional<QString> emptyRootHint;
    /// The label of an extra first row at the notebook level; the row exists only when set.
    std::optional<QString> specialLabel;
    std::optional<QString> specialSubtitle;
    MoveSpecialAction onSpecial;
    MovePickAction pick;
};

class MoveSheetModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The move dialog is opened through showMoveSheetDialog")
    /// The header text: the title at the notebook level, else the innermost opened folder's name
    /// or the chosen notebook's name, upper-cased.
    Q_PROPERTY(QString header READ header NOTIFY levelChanged)
    /// A notebook is chosen: the back arrow shows.
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY levelChanged)
    /// The hint shown as the only content, or empty.
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY rowsChanged)
    /// An action is running; the dialog takes no taps.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum class RowKind { special, notebook, root, folder };
    Q_ENUM(RowKind)

    enum Role {
        KindRole = Qt::UserRole + 1,
        IdRole,
        IconRole,
        TitleRole,
        SubtitleRole,
        /// The current-place dot.
        SelectedRole,
        /// A faint chevron at the end of a plain row (notebook rows).
        ChevronRole,
        /// A folder row whose chevron opens it (some offered folder lies in it).
        CanOpenRole,
        /// A folder row (its chevron is a button of its own).
        FolderRole,
    };
    Q_ENUM(Role)

    /// One row as shown.
    struct Row {
        RowKind kind = RowKind::notebook;
        QString id;
        QString icon;
        QString title;
        QString subtitle;
        bool selected = false;
        bool chevron = false;
        bool canOpen = false;

        bool operator==(const Row &) const = default;
    };

    /// Follows the notebooks of `container`, which must outlive the model.
    MoveSheetModel(ProviderContainer &container, MoveSheetOptions options, QObject *parent = nullptr);
    ~MoveSheetModel() override;

    QString header() const;
    bool canGoBack() const { return m_notebook.has_value(); }
    QString emptyHint() const;
    bool busy() const { return m_busy; }
    const QList<Row> &rows() const { return m_rows; }

    /// A tap on row `row`: runs the special action, chooses a notebook, or picks the root or a
    /// folder. Does nothing while an action runs.
    Q_INVOKABLE void activate(int row);
    /// A tap on a folder row's chevron: opens the folder.
    Q_INVOKABLE void open(int row);
    /// Back one level: out of the innermost folder, or from a notebook's root to the notebooks.
    Q_INVOKABLE void back();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void levelChanged();
    void rowsChanged();
    void busyChanged();
    /// The action ran; the dialog closes with true (the toast has been shown).
    void succeeded();

private:
    void chooseNotebook(const Notebook &notebook);
    void setBusy(bool busy);
    void rebuild();
    QList<Row> notebookRows() const;
    QList<Row> folderRows() const;
    QList<Folder> offeredFolders() const;
    /// The action runner: one action at a time; the dialog closes only after a success.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);

    ProviderContainer &m_container;
    MoveSheetOptions m_options;
    QList<Notebook> m_notebooks;
    QList<Folder> m_folders;
    std::optional<Notebook> m_notebook;
    QList<Folder> m_path;
    bool m_busy = false;
    QList<Row> m_rows;
    Subscription m_notebooksWatch;
    Subscription m_foldersWatch;
};

} // namespace orvane
