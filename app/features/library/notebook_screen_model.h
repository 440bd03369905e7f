#pragma once

// One level of a notebook (NotebookScreen.qml): its top level or one folder, or every note on
// the all-notes screen ("all"). It lists the level's sub-folders with the notes anywhere below
// them, then the level's notes; it offers the notebook, folder, note and sort menus, dropping a
// note onto a folder, and the run that edits the level's manual note order.
//
//   NotebookScreenModel { id: vm; notebookId: screen.notebookId; folderId: screen.folderId }
//   ListView { model: vm.rows; delegate: NoteCard { onTapped: vm.open(index) } }
//   ManualEditBar { visible: vm.editing; onDone: vm.confirmNoteEdit() }
//
// Every change goes through the repository and is followed by a refresh of the note data. A
// failing store call ends its action before the refresh, the toast and any navigation, and goes
// to the uncaught-error handler. Actions that may outlive the screen (a drop's Undo, a trashed
// note's Undo) hold the container, never the model.

#include "core/app/manual_edit_controller.h"
#include "core/app/sort_controllers.h"
#include "core/data/notes/folder.h"
#include "core/data/notes/note.h"
#include "core/widgets/add/add_sheet_controller.h"
#include "core/widgets/note_card_list_model.h"
#include "features/library/notebook_rows.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class NotebookScreenModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The route's notebook id, or "all"; set before the screen starts.
    Q_PROPERTY(QString notebookId READ notebookId WRITE setNotebookId NOTIFY levelChanged)
    /// The route's folder id; empty at the notebook's top level. Set before the screen starts.
    Q_PROPERTY(QString folderId READ folderId WRITE setFolderId NOTIFY levelChanged)
    /// The all-notes screen: no menu button, no folders, no "New folder".
    Q_PROPERTY(bool isAll READ isAll NOTIFY levelChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    /// The search pill's text.
    Q_PROPERTY(QString searchText READ searchText NOTIFY titleChanged)
    /// "loading", "error" or "list".
    Q_PROPERTY(QString status READ status NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    /// The level has neither sub-folders nor notes: the list shows the hint alone.
    Q_PROPERTY(bool empty READ empty NOTIFY contentChanged)
    /// How many of the rows, at the top, are folders.
    Q_PROPERTY(int folderCount READ folderCount NOTIFY contentChanged)
    /// A reorder run of this level is on: the bar replaces the add dock.
    Q_PROPERTY(bool editing READ editing NOTIFY contentChanged)
    /// The folder rows, then the note cards.
    Q_PROPERTY(orvane::NoteCardListModel *rows READ rows CONSTANT)
    /// Room the player bar and the capture mini bar take over the bottom of the list; the mini
    /// bar counts only in the one-pane layout, where it covers the list.
    Q_PROPERTY(int bottomInset READ bottomInset NOTIFY bottomInsetChanged)

public:
    explicit NotebookScreenModel(QObject *parent = nullptr);
    ~NotebookScreenModel() override;

    /// Follows the level's notes and folders, the sort and the reorder run of `container`,
    /// which must outlive this.
    void start(ProviderContainer &container);

    QString notebookId() const { return m_level.notebookId; }
    void setNotebookId(const QString &notebookId);
    QString folderId() const { return m_level.folderId.value_or(QString()); }
    void setFolderId(const QString &folderId);
    bool isAll() const { return m_level.isAll(); }
    const NotebookLevel &level() const { return m_level; }
    QString title() const;
    QString searchText() const;
    QString status() const;
    QString errorText() const { return m_errorText; }
    bool empty() const { return m_status == Status::list && m_rowData.isEmpty(); }
    int folderCount() const { return m_folderCount; }
    bool editing() const { return m_editing; }
    NoteCardListModel *rows() const { return m_rows; }
    int bottomInset() const { return m_bottomInset; }
    /// The folder or note of each row.
    const QList<NotebookRow> &rowData() const { return m_rowData; }
    /// How the add dock opens the add sheet from this level.
    AddSheetOptions addSheetOptions();

    /// A tap on row `row`: a folder opens its level, a note opens with the level's notes as its
    /// siblings. Nothing during a reorder run.
    Q_INVOKABLE void open(int row);
    /// A long press on row `row`: its menu below `anchor` (the row).
    Q_INVOKABLE void openMenu(int row, QQuickItem *anchor);
    /// A secondary click on row `row` at `position` (window coordinates).
    Q_INVOKABLE void openMenuAt(int row, QPointF position);
    /// Whether the note of row `noteRow` may be dropped onto the folder of row `folderRow`.
    Q_INVOKABLE bool canDrop(int noteRow, int folderRow) const;
    /// Drops the note of row `noteRow` onto the folder of row `folderRow`.
    Q_INVOKABLE void drop(int noteRow, int folderRow);
    /// The header's sort button.
    Q_INVOKABLE void openSortMenu(QQuickItem *anchor);
    /// The header's menu button: the notebook's menu at the top level, the folder's inside one.
    Q_INVOKABLE void openOverflowMenu(QQuickItem *anchor);
    /// The add dock.
    Q_INVOKABLE void openAddSheet();
    /// The search pill.
    Q_INVOKABLE void openSearch();
    /// The back button.
    Q_INVOKABLE void back();
    /// The screen's first frame is on screen: the notebook becomes the last used one.
    Q_INVOKABLE void firstFrameShown();
    /// The reorder bar's "Cancel": ends the run, storing nothing.
    Q_INVOKABLE void cancelNoteEdit();
    /// The reorder bar's "Sort": the preset menu below `anchor`.
    Q_INVOKABLE void openPresetMenu(QQuickItem *anchor);
    /// The reorder bar's "Done".
    Q_INVOKABLE void confirmNoteEdit();
    /// A drop in the reorder list: the note at `from` goes to `to` (indices among the notes).
    Q_INVOKABLE void moveInRun(int from, int to);

    /// Starts a reorder run of the level's notes by stored position.
    void beginNoteEdit();
    /// Stores the run's order, switches every note list to manual order and ends the run.
    QCoro::Task<void> runConfirmNoteEdit();
    /// Replaces the run's order with the level's notes in the preset order.
    QCoro::Task<void> applyPreset(NoteSort sort, bool ascending);
    /// The add sheet's "New folder": asks for a name and creates the folder under this level.
    QCoro::Task<void> createFolder();
    /// Moves `note` into `folder`, with "Undo" on the toast.
    QCoro::Task<void> dropNoteIntoFolder(Note note, Folder folder);
    /// Moves `note` to the Trash at once, with "Undo" on the toast.
    QCoro::Task<void> trashFromList(Note note);
    /// Asks, then moves `folder` and its subtree to the Trash; `fromOwnView` pops this screen.
    QCoro::Task<void> deleteFolder(Folder folder, bool fromOwnView);
    /// Renames `folder` unless the dialog is cancelled or the name unchanged.
    QCoro::Task<void> renameFolder(Folder folder);
    /// Opens the move dialog of `folder`; a move from its own screen pops the screen.
    QCoro::Task<void> moveFolder(Folder folder, bool fromOwnView);
    /// The notebook's menu, once the notebooks are read.
    QCoro::Task<void> openNotebookMenu(QPointer<QQuickItem> anchor);
    /// The shown folder's menu, once the folders are read.
    QCoro::Task<void> openCurrentFolderMenu(QPointer<QQuickItem> anchor);

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void levelChanged();
    void titleChanged();
    void contentChanged();
    void bottomInsetChanged();

private:
    enum class Status { loading, error, list };

    void rebuild();
    void updateBottomInset();
    void showNoteMenu(const Note &note, QQuickItem *anchor, std::optional<QPointF> position);
    void showFolderMenu(const Folder &folder, QQuickItem *anchor, std::optional<QPointF> position,
                        bool fromOwnView);
    void openSettings();
    std::optional<Folder> shownFolder() const;

    ProviderContainer *m_container = nullptr;
    NotebookLevel m_level;
    AsyncValue<QList<Note>> m_notes;
    QList<Folder> m_folders;
    std::optional<QString> m_notebookName;
    SortState m_sort;
    ManualEditState m_run;
    bool m_expanded = false;
    int m_insetWithCapture = 0;
    int m_insetWithoutCapture = 0;
    int m_bottomInset = 0;
    std::optional<QString> m_selected;
    Status m_status = Status::loading;
    QString m_errorText;
    bool m_editing = false;
    int m_folderCount = 0;
    QList<NotebookRow> m_rowData;
    NoteCardListModel *m_rows = nullptr;
    std::vector<Subscription> m_watches;
};

} // namespace orvane
