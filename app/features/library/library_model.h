#pragma once

// The home screen (LibraryScreen.qml): "All Notes" with the number of notes, the notebooks in
// the persisted notebook sort with their menus, the sort menu, the run that puts the notebooks
// in a manual order by dragging, "New notebook" from the add sheet, the sync banner's flag, the
// first-run offer to download the on-device models and the start-up notebook.
//
//   LibraryModel { id: vm }
//   ListView { model: vm.rows; delegate: LibraryRow { onTapped: vm.open(index) } }
//   ManualEditBar { visible: vm.editing; onDone: vm.confirmNotebookEdit() }
//
// Every change goes through the repository and is followed by a refresh of the note data; a
// failing store call ends its action before the refresh and goes to the uncaught-error handler.

#include "core/app/manual_edit_controller.h"
#include "core/app/sort_controllers.h"
#include "core/data/notes/notebook.h"
#include "core/widgets/add/add_sheet_controller.h"
#include "core/widgets/note_card_list_model.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace orvane {

/// The notebook rows in order: outside a run the listed notebooks; during one the run's ids,
/// skipping those no listed notebook has (gone meanwhile).
QList<Notebook> libraryRows(const QList<Notebook> &notebooks, const ManualEditState &run);

class LibraryModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// "loading", "error" or "list"; "All Notes" and the heading show only with the list.
    Q_PROPERTY(QString status READ status NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    /// The notes the all-notes list shows; 0 while not yet known.
    Q_PROPERTY(int allNotesCount READ allNotesCount NOTIFY allNotesCountChanged)
    /// A reorder run of the notebooks is on: drag handles, no taps or menus, the bar at the bottom.
    Q_PROPERTY(bool editing READ editing NOTIFY contentChanged)
    /// The notebook rows (kind "notebook", the name as title, the count as meta).
    Q_PROPERTY(orvane::NoteCardListModel *rows READ rows CONSTANT)
    /// Room the player bar and the capture mini bar take over the bottom of the list; the mini
    /// bar counts only in the one-pane layout, where it covers the list.
    Q_PROPERTY(int bottomInset READ bottomInset NOTIFY bottomInsetChanged)
    /// The news dot on the settings button (an update is waiting).
    Q_PROPERTY(bool settingsPip READ settingsPip NOTIFY settingsPipChanged)
    /// The first sync since sync was turned on is running: "Syncing your notes…" shows.
    Q_PROPERTY(bool firstSyncRunning READ firstSyncRunning NOTIFY firstSyncRunningChanged)

public:
    explicit LibraryModel(QObject *parent = nullptr);
    ~LibraryModel() override;

    /// Follows the notebooks, the sorts, the reorder run, the sync and the model availability of
    /// `container`, which must outlive this.
    void start(ProviderContainer &container);

    QString status() const;
    QString errorText() const { return m_errorText; }
    int allNotesCount() const { return m_allNotesCount; }
    bool editing() const { return m_run.active; }
    NoteCardListModel *rows() const { return m_rows; }
    int bottomInset() const { return m_bottomInset; }
    bool settingsPip() const { return m_settingsPip; }
    bool firstSyncRunning() const { return m_firstSyncRunning; }
    /// The notebook of each row.
    const QList<Notebook> &rowData() const { return m_rowData; }
    /// Whether the first answer on the models' presence has been looked at.
    bool modelsSeen() const { return m_modelsSeen; }
    /// How the add dock opens the add sheet: with "New notebook".
    AddSheetOptions addSheetOptions();

    /// The search pill.
    Q_INVOKABLE void openSearch();
    /// The settings button: the settings column in the two-pane layout, the hub page otherwise.
    Q_INVOKABLE void openSettings();
    /// The "All Notes" row.
    Q_INVOKABLE void openAllNotes();
    /// A tap on notebook row `row`; nothing during a reorder run.
    Q_INVOKABLE void open(int row);
    /// A long press on notebook row `row`: its menu below `anchor` (the row).
    Q_INVOKABLE void openMenu(int row, QQuickItem *anchor);
    /// A secondary click on notebook row `row` at `position` (window coordinates).
    Q_INVOKABLE void openMenuAt(int row, QPointF position);
    /// The header's sort button.
    Q_INVOKABLE void openSortMenu(QQuickItem *anchor);
    /// The add dock.
    Q_INVOKABLE void openAddSheet();
    /// The reorder bar's "Cancel": ends the run, storing nothing.
    Q_INVOKABLE void cancelNotebookEdit();
    /// The reorder bar's "Sort": the preset menu below `anchor`.
    Q_INVOKABLE void openPresetMenu(QQuickItem *anchor);
    /// The reorder bar's "Done".
    Q_INVOKABLE void confirmNotebookEdit();
    /// A drop in the reorder list: the notebook at `from` goes to `to`, counted without it.
    Q_INVOKABLE void moveInRun(int from, int to);
    /// The screen's first frame is on screen: the start-up notebook may open over it.
    Q_INVOKABLE void firstFrameShown();

    /// Starts a reorder run of the notebooks by stored position.
    void beginNotebookEdit();
    /// Stores the run's order, makes the notebook sort manual, ends the run, refreshes.
    QCoro::Task<void> runConfirmNotebookEdit();
    /// Replaces the run's order with the notebooks in the preset order; the sort stays.
    QCoro::Task<void> applyPreset(NoteSort sort, bool ascending);
    /// The add sheet's "New notebook": asks for a name and creates the notebook; nothing opens.
    QCoro::Task<void> createNotebook();
    /// The first-run offer, unless it was made before on this installation.
    QCoro::Task<void> maybePromptModelDownload();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void contentChanged();
    void allNotesCountChanged();
    void bottomInsetChanged();
    void settingsPipChanged();
    void firstSyncRunningChanged();

private:
    void rebuild();
    void updateBottomInset();
    void showNotebookMenu(const Notebook &notebook, QQuickItem *anchor, std::optional<QPointF> position);
    void modelsAvailabilityChanged(const AsyncValue<bool> &value);

    ProviderContainer *m_container = nullptr;
    AsyncValue<QList<Notebook>> m_notebooks;
    SortState m_sort;
    ManualEditState m_run;
    int m_allNotesCount = 0;
    bool m_settingsPip = false;
    bool m_firstSyncRunning = false;
    bool m_expanded = false;
    int m_insetWithCapture = 0;
    int m_insetWithoutCapture = 0;
    int m_bottomInset = 0;
    QString m_errorText;
    QString m_shownStatus = QStringLiteral("loading");
    bool m_shownEditing = false;
    QList<Notebook> m_rowData;
    NoteCardListModel *m_rows = nullptr;
    bool m_modelsSeen = false;
    std::optional<bool> m_modelsKnown;
    std::vector<Subscription> m_watches;
};

} // namespace orvane
