/*
 * Keeps the two-pane shell's layout, location and pane state in step. Width changes, router
 * changes and the pane providers all lead to scheduleCheck(), which queues one checkLayout() that
 * acts on the settled state. Narrow, that check takes editors and the capture out of the right
 * pane; wide, it clears settings panes left over from another location. start() supplies the
 * container and router that the rest depends on, and width and shell key may be set before or
 * after it. Arrow keys and back requests act on the providers directly.
 */
#include "features/shell/shell_controller.h"

#include "features/capture/capture_in_pane_controller.h"
#include "features/shell/new_note_target.h"
#include "platform/state/qml_provider_scope.h"
#include "router/keyboard_state.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"

#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QQmlEngine>
#include <QUrl>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lcShell, "orvane.shell")

const QString kSettingsPrefix = QStringLiteral("/settings");

} // namespace

ShellController::ShellController(QObject *parent)
    : QObject(parent)
{
}

ShellController::~ShellController()
{
    if (!m_container)
        return;
    // The handler's lambda captures this, so the router must let go of it before the object is
    // gone.
    if (m_router)
        m_router->setShellBackHandler(this, {});
    // These callbacks capture this as well, so they end before the container is changed again.
    m_subscriptions.clear();
    try {
        m_container->notifier(shellScopeProvider).setState(std::nullopt);
    } catch (const ProviderException &) {
        // The container is being taken down with the view: nobody asks for the layout any more.
    }
}

void ShellController::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void ShellController::start(ProviderContainer &container)
{
    // A second call would subscribe everything twice, so only the first one counts.
    if (m_container)
        return;
    m_container = &container;
    m_router = std::dynamic_pointer_cast<AppRouter>(container.read(routerProvider));
    if (!m_router)
        qCWarning(lcShell) << "The router is not the app's router; the shell follows no location";
    if (m_router) {
        m_routerChanged = connect(m_router.get(), &AppRouter::changed, this, &ShellController::followRouter);
        m_router->setShellBackHandler(this, [this] { return handleBack(); });
    }
    // The changed signal reports only later moves, so the current location is fetched here; the
    // scope likewise, for a width that was set before the container was known.
    followRouter();
    publishScope();

    // A change of what the right pane holds may call for the narrow layout's hand-off, and one of
    // the settings stack for closing it away from "/settings".
    const auto check = [this](const auto &) { scheduleCheck(); };
    m_subscriptions.push_back(container.listen(composeTargetProvider, check));
    m_subscriptions.push_back(container.listen(paneModeProvider, check));
    m_subscriptions.push_back(container.listen(selectedNoteProvider, check));
    m_subscriptions.push_back(container.listen(captureInPaneProvider, check));
    m_subscriptions.push_back(container.listen(settingsPaneProvider, check));
    m_subscriptions.push_back(container.watch(settingsPipProvider, [this](bool pip) {
        if (m_settingsPip == pip)
            return;
        m_settingsPip = pip;
        Q_EMIT settingsPipChanged();
    }));
    // Covers pane state that was already there before the subscriptions began.
    scheduleCheck();
}

void ShellController::setShellKey(const QString &key)
{
    if (m_shellKey == key)
        return;
    m_shellKey = key;
    Q_EMIT shellKeyChanged();
    // The location is looked up under the key, so a new key needs a new lookup even when the
    // router has not moved.
    followRouter();
}

void ShellController::setWidth(double width)
{
    if (m_width == width)
        return;
    // A first width of 600 leaves m_expanded at its initial false, so comparing the layouts alone
    // would never publish the narrow scope. Going on from 600 to 700 publishes nothing.
    const bool first = m_width <= 0;
    m_width = width;
    Q_EMIT widthChanged();
    const bool expanded = isExpandedWidth(width);
    if (m_expanded != expanded || first) {
        m_expanded = expanded;
        Q_EMIT expandedChanged();
        publishScope();
    }
    scheduleCheck();
}

double ShellController::listColumnWidth() const
{
    return orvane::listColumnWidth(m_width);
}

double ShellController::railWidth()
{
    return kRailWidth;
}

double ShellController::dividerWidth()
{
    return kDividerWidth;
}

double ShellController::leftPaneTopInset()
{
    return 24;
}

bool ShellController::settingsRoute() const
{
    return m_location.startsWith(kSettingsPrefix);
}

QString ShellController::activeEntry() const
{
    return entryForLocation(m_location);
}

QString ShellController::entryForLocation(const QString &location)
{
    if (location.startsWith(QStringLiteral("/search")))
        return QStringLiteral("search");
    if (location.startsWith(QStringLiteral("/trash")))
        return QStringLiteral("trash");
    if (location.startsWith(kSettingsPrefix))
        return QStringLiteral("settings");
    return QStringLiteral("library");
}

void ShellController::navigate(const QString &entry)
{
    if (!m_router)
        return;
    static const QHash<QString, QString> locations{
        {QStringLiteral("library"), QStringLiteral("/")},
        {QStringLiteral("search"), QStringLiteral("/search")},
        {QStringLiteral("trash"), QStringLiteral("/trash")},
        {QStringLiteral("settings"), QStringLiteral("/settings")},
    };
    // An unknown entry leaves the location alone instead of falling back to the library.
    const auto location = locations.constFind(entry);
    if (location != locations.cend())
        m_router->go(*location);
}

// Returning false leaves the key to others, so each condition that makes stepping unsuitable is
// ruled out before the selection is touched.
bool ShellController::handleArrowKey(int key, int modifiers, bool autoRepeat)
{
    if (!m_container || autoRepeat)
        return false;
    int step = 0;
    if (key == Qt::Key_Right)
        step = 1;
    else if (key == Qt::Key_Left)
        step = -1;
    else
        return false;
    // Only these four count as a chord: Qt can flag arrow keys with the keypad modifier, which
    // must not stop the step.
    constexpr int chordKeys = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((modifiers & chordKeys) != 0 || anyModifierPressed())
        return false;
    if (m_container->read(paneModeProvider) != PaneMode::read || m_container->read(composeTargetProvider))
        return false;
    if (focusIsInEditable())
        return false;
    const std::optional<QString> selected = m_container->read(selectedNoteProvider);
    if (!selected)
        return false;
    const QStringList order = m_container->read(noteNavOrderProvider);
    const qsizetype index = order.indexOf(*selected);
    // The selected note is not in the published order, so it has no neighbours to step to.
    if (index < 0)
        return false;
    // In a list of three, right from index 2 gives 3, which is out of range: the selection stays,
    // yet the key still counts as taken.
    const qsizetype next = index + step;
    if (next >= 0 && next < order.size())
        m_container->notifier(selectedNoteProvider).setState(order.at(next));
    return true;
}

bool ShellController::handleBack()
{
    if (!m_container || !m_router || m_location == u"/")
        return false;
    // Settings panes go before pages: with two of them open, two back requests pop the panes and
    // only the third reaches the router.
    auto &settings = m_container->notifier(settingsPaneProvider);
    if (!settings.state().isEmpty())
        settings.pop();
    else if (m_router->canPop())
        m_router->pop();
    else
        m_router->go(QStringLiteral("/"));
    return true;
}

// Called from both start() and setWidth(), so whichever comes second finds container and width in
// place and publishes.
void ShellController::publishScope()
{
    // Nothing before the shell has been given its width.
    if (m_container && m_width > 0)
        m_container->notifier(shellScopeProvider).setState(ShellScope{m_expanded});
}

void ShellController::followRouter()
{
    QString location;
    if (m_router) {
        if (const RouterEntry *shell = m_router->entry(m_shellKey); shell && !shell->shellPages.isEmpty())
            location = shell->shellPages.last().location;
    }
    // Without a page for the key the last known location stays, and router changes that leave this
    // shell's page alone emit nothing.
    if (location.isEmpty() || location == m_location)
        return;
    m_location = location;
    Q_EMIT locationChanged();
    scheduleCheck();
}

void ShellController::scheduleCheck()
{
    // What the check itself changes calls for no second check.
    if (m_checkPending || m_checking || !m_container)
        return;
    // Further triggers are dropped until checkLayout() clears the flag, so several changes in one
    // turn cost one check. Qt discards the queued call if this object is destroyed first.
    m_checkPending = true;
    QMetaObject::invokeMethod(this, &ShellController::checkLayout, Qt::QueuedConnection);
}

void ShellController::checkLayout()
{
    // Cleared before the early return, which would otherwise block every later check.
    m_checkPending = false;
    // Until a width is known, m_expanded is just its initial false, and acting on it would close
    // panes as if the window were narrow.
    if (!m_container || m_width <= 0)
        return;
    const QScopedValueRollback checking(m_checking, true);
    if (!m_expanded) {
        // The capture goes on; the mini bar offers to show it again.
        if (m_container->read(captureInPaneProvider))
            m_container->notifier(captureInPaneProvider).clear();
        handOffPaneEditor();
        return;
    }
    if (!settingsRoute() && !m_container->read(settingsPaneProvider).isEmpty())
        m_container->notifier(settingsPaneProvider).clear();
}

void ShellController::handOffPaneEditor()
{
    if (!m_router)
        return;
    // The full-window editor restores the draft of the same key, so unsaved text moves with it.
    if (const auto compose = m_container->read(composeTargetProvider)) {
        // Were the target left set, the next narrow check would push the editor again. The local
        // compose is a copy, so its ids survive the clearing.
        m_container->notifier(composeTargetProvider).clear();
        NewNoteTarget target;
        target.notebookId = compose->notebookId;
        target.folderId = compose->folderId;
        m_router->push(QStringLiteral("/compose"), QVariant::fromValue(target));
        return;
    }
    const auto selected = m_container->read(selectedNoteProvider);
    if (m_container->read(paneModeProvider) == PaneMode::edit && selected) {
        // Leaving edit mode keeps the next check from pushing a second editor; the note stays
        // selected.
        m_container->notifier(paneModeProvider).setState(PaneMode::read);
        // Encoding keeps the id a single path segment: "a/b" becomes "a%2Fb".
        const QString encoded = QString::fromUtf8(QUrl::toPercentEncoding(*selected));
        m_router->push(QStringLiteral("/note/") + encoded + QStringLiteral("/edit"));
    }
}

} // namespace orvane
