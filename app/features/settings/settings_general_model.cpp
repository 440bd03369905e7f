/*
 * Copies four providers into cached fields that a QML page reads, and sends the page's changes
 * back through the providers' notifiers. start() subscribes once, and each callback updates its
 * field and then emits a signal. The setters never touch those fields: a change shows on the page
 * only when the provider's callback brings it back. Before start() the getters give the field
 * defaults and the setters do nothing. The picker is a coroutine that can still be waiting when
 * the page is destroyed, so it checks a guarded pointer before going on.
 */
#include "features/settings/settings_general_model.h"

#include "core/app/launch_preferences_controller.h"
#include "core/app/run_detached.h"
#include "core/app/text_scale_controller.h"
#include "core/app/theme_mode_controller.h"
#include "core/widgets/prompts.h"
#include "features/notes/providers/note_read_providers.h"
#include "platform/state/qml_provider_scope.h"
#include "router/navigation_actions.h"

#include <QQmlEngine>

#include <cmath>

namespace orvane {

namespace {

// The slider's steps: 0.85, 0.90 … 1.40.
constexpr double kTextScaleStep = 0.05;

} // namespace

SettingsGeneralModel::SettingsGeneralModel(QObject *parent)
    : QObject(parent)
{
}

SettingsGeneralModel::~SettingsGeneralModel() = default;

void SettingsGeneralModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void SettingsGeneralModel::start(ProviderContainer &container)
{
    // A second call would subscribe again and deliver every change twice, so the first container
    // stays.
    if (m_container)
        return;
    m_container = &container;
    m_subscriptions.push_back(container.watch(themeModeProvider, [this](ThemeMode mode) {
        if (mode == m_themeMode)
            return;
        m_themeMode = mode;
        Q_EMIT themeModeChanged();
    }));
    m_subscriptions.push_back(container.watch(textScaleProvider, [this](double scale) {
        // Exact comparison is enough because setTextScale() rounds to hundredths, so one slider
        // step gives the same double each time.
        if (scale == m_textScale)
            return;
        m_textScale = scale;
        Q_EMIT textScaleChanged();
    }));
    m_subscriptions.push_back(container.watch(launchPreferencesProvider, [this](const LaunchPreferences &launch) {
        if (launch == m_launch)
            return;
        m_launch = launch;
        Q_EMIT launchChanged();
    }));
    m_subscriptions.push_back(container.watch(notebooksProvider, [this](const AsyncValue<QList<Notebook>> &value) {
        // A list that is loading again keeps the names it had; a failed one knows none.
        if (value.isLoading() && !value.hasValue())
            return;
        m_notebooks = value.hasValue() ? value.value() : QList<Notebook>();
        // The subtitle and the row title contain the notebook's name, so a renamed or deleted
        // notebook must refresh them through the signal they share with the launch choice.
        Q_EMIT launchChanged();
    }));
}

QString SettingsGeneralModel::themeMode() const
{
    return enumName(m_themeMode);
}

QString SettingsGeneralModel::shelf() const
{
    return enumName(m_launch.shelf);
}

std::optional<QString> SettingsGeneralModel::chosenNotebookName() const
{
    if (!m_launch.specificNotebookId)
        return std::nullopt;
    for (const Notebook &notebook : m_notebooks) {
        if (notebook.id == *m_launch.specificNotebookId)
            return notebook.name;
    }
    return std::nullopt;
}

void SettingsGeneralModel::setThemeMode(const QString &mode)
{
    const std::optional<ThemeMode> chosen = enumByName<ThemeMode>(mode);
    if (m_container && chosen)
        m_container->notifier(themeModeProvider).set(*chosen);
}

void SettingsGeneralModel::setTextScale(double scale)
{
    if (!m_container || !std::isfinite(scale))
        return;
    // The slider's position comes with floating-point noise (1.4000000000000001); the stored
    // value is the step it stands on.
    const double stepped = std::round(scale / kTextScaleStep) * kTextScaleStep;
    // For example, 1.37 / 0.05 is 27.4, which rounds to 27 and gives 1.35. Rounding again to
    // hundredths removes the noise that the multiplication by 0.05 can bring back.
    m_container->notifier(textScaleProvider).set(std::round(stepped * 100.0) / 100.0);
}

void SettingsGeneralModel::setShelf(const QString &shelf)
{
    const std::optional<LaunchShelf> chosen = enumByName<LaunchShelf>(shelf);
    if (m_container && chosen)
        m_container->notifier(launchPreferencesProvider).setShelf(*chosen);
}

void SettingsGeneralModel::chooseSpecificNotebook(QQuickItem *anchor)
{
    // The flag is taken now because a QPointer to a destroyed row reads null, just like one that
    // never had a row.
    runDetached(runChooseSpecificNotebook(anchor, anchor != nullptr));
}

QCoro::Task<void> SettingsGeneralModel::runChooseSpecificNotebook(QPointer<QQuickItem> anchor, bool anchored)
{
    if (!m_container)
        co_return;
    LaunchPreferencesController &launch = m_container->notifier(launchPreferencesProvider);
    // The shelf is set before the picker opens, so it stays chosen even if the menu is closed
    // without a pick.
    launch.setShelf(LaunchShelf::specificNotebook);
    if (m_container->read(launchPreferencesProvider).specificNotebookId)
        co_return;
    auto picking = runNotebookPicker(anchor, anchored);
    co_await picking;
}

void SettingsGeneralModel::openNotebookPicker(QQuickItem *anchor)
{
    runDetached(runNotebookPicker(anchor, anchor != nullptr));
}

QCoro::Task<void> SettingsGeneralModel::runNotebookPicker(QPointer<QQuickItem> anchor, bool anchored)
{
    if (!m_container)
        co_return;
    // The model may be destroyed during the wait below, so the container is taken as a local
    // reference and `self` tells whether the page still exists.
    const QPointer<SettingsGeneralModel> self(this);
    ProviderContainer &container = *m_container;
    QList<Notebook> notebooks;
    try {
        auto loading = container.readFuture(notebooksProvider);
        notebooks = co_await loading;
    } catch (const std::exception &) {
        // A list that cannot be read offers nothing to choose.
        co_return;
    }
    // Without an anchor the visibility test is skipped. No member is used after this point, so the
    // model may go while the menu is open.
    if (!self || notebooks.isEmpty() || (anchored && (!anchor || !anchor->isVisible())))
        co_return;

    QList<SheetMenuItem> items;
    for (const Notebook &notebook : notebooks) {
        // The tap handler holds its own copy of the id and the container, not `this`, so a pick
        // still works once the page has gone.
        const QString id = notebook.id;
        items.append({.icon = QStringLiteral("book"),
                      .label = notebook.name,
                      .onTap = [&container, id] { container.notifier(launchPreferencesProvider).setSpecificNotebook(id); }});
    }
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto menu = prompts->sheetMenu({.items = std::move(items), .anchor = anchor});
    co_await menu;
}

void SettingsGeneralModel::openTrash()
{
    if (m_container)
        runDetached(openSettingsPane(*m_container, SettingsPane::trash, true, this));
}

QString SettingsGeneralModel::percentText(double scale)
{
    // Rounding matters: 1.15 * 100.0 is slightly below 115 in floating point, and truncation would
    // show 114%.
    return QString::number(std::lround(scale * 100.0)) + u'%';
}

QString SettingsGeneralModel::specificSubtitleFor(LaunchShelf shelf, const std::optional<QString> &name)
{
    // The shelf is tested first, so a notebook chosen earlier is not named while another shelf is
    // selected.
    if (shelf != LaunchShelf::specificNotebook)
        return QStringLiteral("Always open one notebook.");
    if (!name)
        return QStringLiteral("Click \u201CChoose notebook\u201D below.");
    return QStringLiteral("Opens \u201C") + *name + QStringLiteral("\u201D.");
}

QString SettingsGeneralModel::notebookChoiceTitleFor(const std::optional<QString> &name)
{
    return name ? QStringLiteral("Notebook: ") + *name : QStringLiteral("Choose notebook");
}

} // namespace orvane
