#pragma once

// The reading pane of one note (NoteReadingPane.qml): it follows the note in the store and gives
// the page what it shows (where the note lives, title, date, summary, the format switch and the
// body), and it carries the pane's actions: Edit, the note menu, stepping to the neighbouring
// notes with the arrow keys, switching between outline and prose, regenerating, the transcript
// panel with its re-transcription, ticking tasks, and printing from Ctrl+P.
//
//   ReadingPaneModel { id: pane; noteId: "n1"; inPane: true }     // QML
//   NoteDocument { document: pane.document }
//   Keys.onPressed: (event) => { event.accepted = pane.handleKey(event.key, event.modifiers,
//                                                                event.isAutoRepeat) }
//
// In the two-pane layout (`inPane`) navigation changes the selection and the pane mode; as the
// page of "/note/:id" it goes through routes. While the capture works on this note (its active
// note), Edit, the menu and printing only say "This note is still being created.". Steps that
// follow a wait stop when the pane has gone meanwhile. Store calls are not guarded: a failing one
// ends its action there (reported as an uncaught error), and nothing after it happens.

#include "core/data/notes/note.h"
#include "core/widgets/document/document_model.h"
#include "features/notes/style_cache.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

class ReadingPaneModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The note shown; set once, before the pane starts.
    Q_PROPERTY(QString noteId READ noteId WRITE setNoteId NOTIFY noteIdChanged)
    /// Shown inside the two-pane layout.
    Q_PROPERTY(bool inPane READ inPane WRITE setInPane NOTIFY inPaneChanged)
    /// "loading", "error", "missing" or "ready".
    Q_PROPERTY(QString status READ status NOTIFY noteChanged)
    /// The load failure's text ("error").
    Q_PROPERTY(QString errorText READ errorText NOTIFY noteChanged)
    Q_PROPERTY(QString title READ title NOTIFY noteChanged)
    Q_PROPERTY(QString dateLabel READ dateLabel NOTIFY noteChanged)
    /// "NOTEBOOK · FOLDER", or empty.
    Q_PROPERTY(QString breadcrumb READ breadcrumb NOTIFY breadcrumbChanged)
    Q_PROPERTY(QStringList summary READ summary NOTIFY noteChanged)
    /// The note waits to be finished (its capture was never processed).
    Q_PROPERTY(bool pending READ pending NOTIFY noteChanged)
    /// The outline/prose switch shows: a raw transcript, and not pending.
    Q_PROPERTY(bool showFormatSwitch READ showFormatSwitch NOTIFY noteChanged)
    /// 0 for outline, 1 for prose.
    Q_PROPERTY(int styleIndex READ styleIndex NOTIFY noteChanged)
    /// The capture works on this note now.
    Q_PROPERTY(bool beingCreated READ beingCreated NOTIFY beingCreatedChanged)
    /// The note's body.
    Q_PROPERTY(orvane::DocumentModel *document READ document CONSTANT)
    /// The space after the last block: the floating bottom bars' inset plus 40.
    Q_PROPERTY(int bottomSpace READ bottomSpace NOTIFY bottomSpaceChanged)
    /// The width the page has for its reading column.
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY columnWidthChanged)
    /// The reading column's width: the reading measure of the layout, within the available width.
    Q_PROPERTY(double columnWidth READ columnWidth NOTIFY columnWidthChanged)

public:
    explicit ReadingPaneModel(QObject *parent = nullptr);
    /// Gives up the print shortcut.
    ~ReadingPaneModel() override;

    /// Follows the note in `container` (which must outlive this) and takes the print shortcut.
    void start(ProviderContainer &container);

    QString noteId() const { return m_noteId; }
    void setNoteId(const QString &noteId);
    bool inPane() const { return m_inPane; }
    void setInPane(bool inPane);
    QString status() const;
    QString errorText() const { return m_errorText; }
    QString title() const { return m_note ? m_note->title : QString(); }
    QString dateLabel() const { return m_note ? m_note->dateLabel : QString(); }
    QString breadcrumb() const { return m_breadcrumb; }
    QStringList summary() const { return m_note ? m_note->summary : QStringList(); }
    bool pending() const { return m_note && m_note->pending; }
    bool showFormatSwitch() const;
    int styleIndex() const;
    bool beingCreated() const { return m_beingCreated; }
    DocumentModel *document() const { return m_document; }
    int bottomSpace() const { return m_bottomSpace; }
    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double width);
    double columnWidth() const;
    /// The note as last loaded, or none.
    const std::optional<Note> &note() const { return m_note; }
    /// The state container the pane follows; null before it started.
    ProviderContainer *container() const { return m_container; }

    /// The back button: closes the page.
    Q_INVOKABLE void back();
    /// Edit: the editor in the pane, or the editor's page.
    Q_INVOKABLE void startEdit();
    /// The more button: the note menu, anchored on `anchor`.
    Q_INVOKABLE void showMenu(QQuickItem *anchor);
    /// The format switch chose segment `index` (0 outline, 1 prose).
    Q_INVOKABLE void chooseStyle(int index);
    /// A key press the page got; true when it was taken (a plain Left or Right arrow press).
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool autoRepeat);
    /// Opens the transcript panel.
    Q_INVOKABLE void showTranscript();

    /// Starts a regeneration of the note into `style` (on the capture screen), when it can run.
    QCoro::Task<void> startRegenerate(NoteStyle style, bool recordHistory = true, bool summaryOnly = false);
    /// Switches the note to `target`: swaps in the cached generation, or regenerates.
    QCoro::Task<void> setStyle(NoteStyle target);
    /// Ticks or clears the task `blockId`.
    QCoro::Task<void> toggleTask(QString blockId, bool checked);
    /// The transcript panel and, when asked there, the re-transcription.
    QCoro::Task<void> openTranscript();
    /// What Ctrl+P does while this pane holds the shortcut.
    void printFromShortcut();
    /// Moves `delta` notes along the navigation order.
    void step(int delta);

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void noteIdChanged();
    void inPaneChanged();
    void noteChanged();
    void breadcrumbChanged();
    void beingCreatedChanged();
    void bottomSpaceChanged();
    void columnWidthChanged();

private:
    enum class Status { loading, error, missing, ready };

    void setNoteValue(const AsyncValue<std::optional<Note>> &value);
    void followPlace();
    void updateBreadcrumb();
    /// Shows the toast for the note being created; true when it did.
    bool refuseWhileCreated();
    /// Whether the page holding this pane is the app's current one.
    bool onCurrentRoute() const;
    /// The note as the store holds it now; none (and the pane reloads) when it is gone.
    QCoro::Task<std::optional<Note>> freshNote();

    ProviderContainer *m_container = nullptr;
    QString m_noteId;
    bool m_inPane = false;
    Status m_status = Status::loading;
    QString m_errorText;
    std::optional<Note> m_note;
    QString m_breadcrumb;
    std::optional<QString> m_notebookName;
    std::optional<QString> m_folderName;
    QString m_placeNotebook;
    std::optional<QString> m_placeFolder;
    bool m_beingCreated = false;
    int m_bottomSpace = 40;
    bool m_expanded = false;
    double m_availableWidth = 0;
    DocumentModel *m_document = nullptr;
    StyleCache m_styles;
    /// The router entry this pane's page belongs to.
    QString m_routeKey;
    std::shared_ptr<const std::function<void()>> m_print;
    std::vector<Subscription> m_subscriptions;
    std::vector<Subscription> m_placeSubscriptions;
};

} // namespace orvane
