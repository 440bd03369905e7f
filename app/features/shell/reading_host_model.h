#pragma once

// The right-hand column of the two-pane layout (NoteReadingHost.qml). It keeps no state of its
// own: from the pane state and the in-pane capture request it picks the one view that fills the
// column, the first that applies of: the top settings pane, the capture, a new note being written,
// the "Select a note" placeholder, the selected note's editor, its version history, its reading
// pane. Each view carries a key of its kind and note id, so another note or mode always gets a
// fresh view while the same note and mode keep theirs.
//
//   ReadingHostModel { id: host; settingsRoute: shell.settingsRoute }
//   KeyedView { viewType: host.viewType; viewKey: host.viewKey; arguments: host.viewArguments }
//
// The view follows the pane state on the next turn of the event loop, once everything that
// changes together has changed.
//
// The editors it hosts report back through `paneHost` (this model), which they get among their
// arguments: composeSaved / composeCancelled / composeCreated for a new note, editorSaved /
// editorCancelled for a note's editor.

#include "features/capture/capture_in_pane_controller.h"
#include "router/pane_state.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace orvane {

/// What the reading host looks at.
struct ReadingHostInputs {
    QList<SettingsPane> settingsPanes;
    std::optional<CaptureInPaneRequest> capture;
    std::optional<ComposeTarget> compose;
    std::optional<QString> selectedNote;
    PaneMode mode = PaneMode::read;
    bool settingsRoute = false;
};

/// The view that fills the reading host: its QML type, its key and its arguments.
struct ReadingHostView {
    QString type;
    QString key;
    QVariantMap arguments;

    bool operator==(const ReadingHostView &) const = default;
};

/// The view the host shows for `inputs`; the editors' `paneHost` argument is left out.
ReadingHostView readingHostView(const ReadingHostInputs &inputs);

/// The screen that shows `pane` in the settings pane.
QString settingsPaneScreen(SettingsPane pane);

class ReadingHostModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The shell's location begins "/settings".
    Q_PROPERTY(bool settingsRoute READ settingsRoute WRITE setSettingsRoute NOTIFY settingsRouteChanged)
    /// The QML type of the view to show.
    Q_PROPERTY(QString viewType READ viewType NOTIFY viewChanged)
    /// The view's key; a new key means a new view.
    Q_PROPERTY(QString viewKey READ viewKey NOTIFY viewChanged)
    /// The view's initial properties.
    Q_PROPERTY(QVariantMap viewArguments READ viewArguments NOTIFY viewChanged)

public:
    explicit ReadingHostModel(QObject *parent = nullptr);
    ~ReadingHostModel() override;

    /// Follows the pane state of `container` (which must outlive this).
    void start(ProviderContainer &container);

    bool settingsRoute() const { return m_settingsRoute; }
    void setSettingsRoute(bool settingsRoute);
    QString viewType() const { return m_view.type; }
    QString viewKey() const { return m_view.key; }
    QVariantMap viewArguments() const;

    /// The new note's editor saved and closed; with `noteId` (a text) that note is shown.
    Q_INVOKABLE void composeSaved(const QVariant &noteId = {});
    /// The new note's editor was closed without saving.
    Q_INVOKABLE void composeCancelled();
    /// The new note's editor saved with the keyboard and made note `noteId`: its editor takes
    /// over, with the draft the composer stored under the new id.
    Q_INVOKABLE void composeCreated(const QString &noteId);
    /// The selected note's editor saved and closed.
    Q_INVOKABLE void editorSaved();
    /// The selected note's editor was closed without saving.
    Q_INVOKABLE void editorCancelled();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void settingsRouteChanged();
    void viewChanged();

private:
    void scheduleRefresh();
    void refresh();

    ProviderContainer *m_container = nullptr;
    std::vector<Subscription> m_subscriptions;
    bool m_settingsRoute = false;
    bool m_refreshPending = false;
    ReadingHostView m_view;
};

} // namespace orvane
