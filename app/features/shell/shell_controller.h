#pragma once

// The two-pane shell's behaviour (OrvaneShell.qml lays it out). From 840 logical pixels of width
// the shell shows the navigation rail, the list column with the routed page, a divider and the
// reading host; below that the routed page alone. It publishes which layout applies, moves an
// in-pane editor to its full-window route when the window becomes narrow, closes the settings
// panes when the location leaves "/settings", takes over back requests away from "/", and lets
// the left and right arrow keys step through the notes of the list a note was opened from.
//
//   ShellController { shellKey: shell.shellKey; width: shell.width }
//   Keys.onPressed: (event) => { event.accepted = controller.handleArrowKey(event.key, event.modifiers,
//                                                                           event.isAutoRepeat) }

#include "core/app/update_nudge_controller.h"
#include "router/app_router.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace orvane {

/// Whether the Settings entry of the rail (and the hub's About row, and the library's settings
/// button) carries the news dot: while the update nudge holds a release offered before.
inline const auto settingsPipProvider = Provider<bool>(QStringLiteral("settingsPip"), [](Ref &ref) {
    return ref.watch(updateNudgeControllerProvider, [](const UpdateNudgeState &state) { return state.pip; });
});

class ShellController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The router's entry of this shell.
    Q_PROPERTY(QString shellKey READ shellKey WRITE setShellKey NOTIFY shellKeyChanged)
    /// The width available to the shell.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    /// The two-pane layout applies.
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    /// The list column's width in the two-pane layout.
    Q_PROPERTY(double listColumnWidth READ listColumnWidth NOTIFY widthChanged)
    Q_PROPERTY(double railWidth READ railWidth CONSTANT)
    Q_PROPERTY(double dividerWidth READ dividerWidth CONSTANT)
    /// The room above the rail and the list column in the two-pane layout.
    Q_PROPERTY(double leftPaneTopInset READ leftPaneTopInset CONSTANT)
    /// The location of the shell's current page.
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    /// The location begins "/settings".
    Q_PROPERTY(bool settingsRoute READ settingsRoute NOTIFY locationChanged)
    /// The rail entry of the location: "library", "search", "trash" or "settings".
    Q_PROPERTY(QString activeEntry READ activeEntry NOTIFY locationChanged)
    /// The Settings entry carries the news dot.
    Q_PROPERTY(bool settingsPip READ settingsPip NOTIFY settingsPipChanged)

public:
    explicit ShellController(QObject *parent = nullptr);
    /// Says that no shell is shown any more.
    ~ShellController() override;

    /// Works with `container` (which must outlive this) and its router.
    void start(ProviderContainer &container);

    QString shellKey() const { return m_shellKey; }
    void setShellKey(const QString &key);
    double width() const { return m_width; }
    void setWidth(double width);
    bool expanded() const { return m_expanded; }
    double listColumnWidth() const;
    static double railWidth();
    static double dividerWidth();
    static double leftPaneTopInset();
    QString location() const { return m_location; }
    bool settingsRoute() const;
    QString activeEntry() const;
    bool settingsPip() const { return m_settingsPip; }

    /// The rail entry for `location`: Search, Trash and Settings by the location's beginning,
    /// Library for everything else.
    static QString entryForLocation(const QString &location);

    /// Goes to the rail entry `entry` ("library", "search", "trash", "settings"), replacing the
    /// location.
    Q_INVOKABLE void navigate(const QString &entry);
    /// Steps to the previous (left arrow) or next (right arrow) note of the list the selected
    /// note was opened from. True when the key was taken, also at either end of the list.
    Q_INVOKABLE bool handleArrowKey(int key, int modifiers, bool autoRepeat);
    /// A back request: nothing on "/" (false); otherwise closes the top settings pane, else pops
    /// the current page, else goes to "/" (true).
    Q_INVOKABLE bool handleBack();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void shellKeyChanged();
    void widthChanged();
    void expandedChanged();
    void locationChanged();
    void settingsPipChanged();

private:
    void publishScope();
    void followRouter();
    /// Runs checkLayout() after the current frame, once however often it is asked.
    void scheduleCheck();
    void checkLayout();
    void handOffPaneEditor();

    ProviderContainer *m_container = nullptr;
    std::shared_ptr<AppRouter> m_router;
    QMetaObject::Connection m_routerChanged;
    std::vector<Subscription> m_subscriptions;
    QString m_shellKey;
    QString m_location;
    double m_width = 0;
    bool m_expanded = false;
    bool m_settingsPip = false;
    bool m_checkPending = false;
    bool m_checking = false;
};

} // namespace orvane
