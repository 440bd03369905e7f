/*
 * Decides which screen the detail pane shows and describes it as a QML type name, an identifying
 * string and arguments. readingHostView() works from its inputs alone, in a fixed precedence:
 * settings, capture, compose, selected note, placeholder. The model gathers those inputs in
 * refresh() and replaces its view only when the result differs. The compose and editor handlers
 * change providers, not the view, so their effect comes back through the same listeners and a
 * queued refresh.
 */
#include "features/shell/reading_host_model.h"

#include "platform/state/qml_provider_scope.h"
#include "router/app_routes.h"

#include <QQmlEngine>

namespace orvane {

namespace {

// An invalid QVariant reaches QML as undefined, which keeps "no value" apart from an empty string.
QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

QString settingsPaneScreen(SettingsPane pane)
{
    // With no default label, compilers can warn when a new pane lacks a case; the empty string
    // after the switch covers a value outside the enum.
    switch (pane) {
    case SettingsPane::general:
        return QStringLiteral("SettingsGeneralScreen");
    case SettingsPane::account:
        return QStringLiteral("SettingsAccountScreen");
    case SettingsPane::ai:
        return QStringLiteral("SettingsAiScreen");
    case SettingsPane::capture:
        return QStringLiteral("SettingsCaptureScreen");
    case SettingsPane::feedback:
        return QStringLiteral("FeedbackScreen");
    case SettingsPane::about:
        return QStringLiteral("SettingsAboutScreen");
    case SettingsPane::changePassword:
        return QStringLiteral("ChangePasswordScreen");
    case SettingsPane::prompts:
        return QStringLiteral("PromptSettingsScreen");
    case SettingsPane::trash:
        return QStringLiteral("TrashScreen");
    }
    return {};
}

ReadingHostView readingHostView(const ReadingHostInputs &inputs)
{
    // The last entry is the top of the stack and the only one shown. Capture, compose and
    // selection are hidden but not cleared, so they can show again once the stack is empty.
    if (!inputs.settingsPanes.isEmpty()) {
        const SettingsPane pane = inputs.settingsPanes.last();
        QVariantMap arguments{{QStringLiteral("inPane"), true}};
        // The trash and the change-password page are built for embedding in another screen.
        if (pane == SettingsPane::trash || pane == SettingsPane::changePassword)
            arguments.insert(QStringLiteral("embedded"), true);
        return {settingsPaneScreen(pane), QStringLiteral("settings-") + enumName(pane), arguments};
    }
    if (inputs.capture) {
        return {QStringLiteral("CaptureScreen"), QStringLiteral("capture-pane"),
                captureScreenArguments(inputs.capture->target, inputs.capture->reopen, true)};
    }
    // A new note has no id yet, so noteId is passed without a value and the notebook and folder
    // say where it goes. Edit mode below does the reverse.
    if (inputs.compose) {
        return {QStringLiteral("OrvaneEditor"), QStringLiteral("compose"),
                {{QStringLiteral("noteId"), QVariant()},
                 {QStringLiteral("notebookId"), optionalText(inputs.compose->notebookId)},
                 {QStringLiteral("folderId"), optionalText(inputs.compose->folderId)},
                 {QStringLiteral("inPane"), true}}};
    }
    if (!inputs.selectedNote) {
        return {QStringLiteral("EmptyDetailPlaceholder"),
                inputs.settingsRoute ? QStringLiteral("empty-settings") : QStringLiteral("empty"),
                {{QStringLiteral("settingsRoute"), inputs.settingsRoute}}};
    }
    const QString &id = *inputs.selectedNote;
    switch (inputs.mode) {
    case PaneMode::edit:
        // The id is part of the string, so moving from note a to note b gives "edit-a" and then
        // "edit-b", a different view of the same type.
        return {QStringLiteral("OrvaneEditor"), QStringLiteral("edit-") + id,
                {{QStringLiteral("noteId"), id},
                 {QStringLiteral("notebookId"), QVariant()},
                 {QStringLiteral("folderId"), QVariant()},
                 {QStringLiteral("inPane"), true}}};
    case PaneMode::versionHistory:
        return {QStringLiteral("VersionHistoryScreen"), QStringLiteral("versions-") + id,
                {{QStringLiteral("noteId"), id}, {QStringLiteral("embedded"), true}}};
    case PaneMode::read:
        break;
    }
    return {QStringLiteral("NoteReadingPane"), QStringLiteral("read-") + id,
            {{QStringLiteral("noteId"), id}, {QStringLiteral("showBack"), false}, {QStringLiteral("inPane"), true}}};
}

ReadingHostModel::ReadingHostModel(QObject *parent)
    : QObject(parent)
{
    // Gives QML a view before start() has run; the first refresh() then emits only if the
    // providers call for another one.
    m_view = readingHostView({});
}

ReadingHostModel::~ReadingHostModel() = default;

void ReadingHostModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void ReadingHostModel::start(ProviderContainer &container)
{
    if (m_container)
        return;
    m_container = &container;
    // Several of them change together (opening a note sets four); the view follows once they have.
    const auto changed = [this](const auto &) { scheduleRefresh(); };
    m_subscriptions.push_back(container.listen(settingsPaneProvider, changed));
    m_subscriptions.push_back(container.listen(captureInPaneProvider, changed));
    m_subscriptions.push_back(container.listen(composeTargetProvider, changed));
    m_subscriptions.push_back(container.listen(selectedNoteProvider, changed));
    m_subscriptions.push_back(container.listen(paneModeProvider, changed));
    // The listeners ignore the value they receive and only ask for a refresh, so the current state
    // is read here directly, without waiting for the event loop.
    refresh();
}

void ReadingHostModel::setSettingsRoute(bool settingsRoute)
{
    if (m_settingsRoute == settingsRoute)
        return;
    m_settingsRoute = settingsRoute;
    Q_EMIT settingsRouteChanged();
    // This also works before start(), since refresh() leaves the provider inputs at their defaults
    // while there is no container.
    refresh();
}

QVariantMap ReadingHostModel::viewArguments() const
{
    QVariantMap arguments = m_view.arguments;
    // The host pointer is added on reading and not stored in m_view, so readingHostView() needs no
    // model and views compare by their own content. The cast is needed because this getter is
    // const.
    if (m_view.type == u"OrvaneEditor")
        arguments.insert(QStringLiteral("paneHost"), QVariant::fromValue<QObject *>(const_cast<ReadingHostModel *>(this)));
    return arguments;
}

void ReadingHostModel::scheduleRefresh()
{
    // Further changes before the queued call runs are absorbed by it: four providers set in a row
    // cause one refresh.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &ReadingHostModel::refresh, Qt::QueuedConnection);
}

void ReadingHostModel::refresh()
{
    // Cleared before anything else, so a provider change made by a viewChanged handler can queue a
    // new refresh.
    m_refreshPending = false;
    ReadingHostInputs inputs;
    inputs.settingsRoute = m_settingsRoute;
    if (m_container) {
        inputs.settingsPanes = m_container->read(settingsPaneProvider);
        inputs.capture = m_container->read(captureInPaneProvider);
        inputs.compose = m_container->read(composeTargetProvider);
        inputs.selectedNote = m_container->read(selectedNoteProvider);
        inputs.mode = m_container->read(paneModeProvider);
    }
    ReadingHostView view = readingHostView(inputs);
    if (view == m_view)
        return;
    m_view = std::move(view);
    Q_EMIT viewChanged();
}

void ReadingHostModel::composeSaved(const QVariant &noteId)
{
    if (!m_container)
        return;
    // The refresh is queued, so the state between these calls, with compose cleared but the old
    // note still selected, is not shown on its own.
    m_container->notifier(composeTargetProvider).clear();
    // Anything but a non-empty string leaves the selection as it was, while the pane still goes to
    // read mode.
    if (noteId.typeId() == QMetaType::QString && !noteId.toString().isEmpty())
        m_container->notifier(selectedNoteProvider).setState(noteId.toString());
    m_container->notifier(paneModeProvider).setState(PaneMode::read);
}

void ReadingHostModel::composeCancelled()
{
    // Selection and mode stay untouched, so the pane returns to what the compose view was
    // covering.
    if (m_container)
        m_container->notifier(composeTargetProvider).clear();
}

void ReadingHostModel::composeCreated(const QString &noteId)
{
    if (!m_container)
        return;
    m_container->notifier(composeTargetProvider).clear();
    m_container->notifier(selectedNoteProvider).setState(noteId);
    // The new note stays in an editor: the view goes from "compose" to "edit-" plus the id.
    m_container->notifier(paneModeProvider).setState(PaneMode::edit);
}

void ReadingHostModel::editorSaved()
{
    if (m_container)
        m_container->notifier(paneModeProvider).setState(PaneMode::read);
}

void ReadingHostModel::editorCancelled()
{
    // Both outcomes end in read mode, and the model holds no draft that cancelling would have to
    // drop.
    editorSaved();
}

} // namespace orvane
