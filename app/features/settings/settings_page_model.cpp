/*
 * Closes a settings page either through the pane stack or through the router, as the inPane flag
 * decides, and back() does nothing until start() has supplied the container.
 */
#include "features/settings/settings_page_model.h"

#include "platform/state/qml_provider_scope.h"
#include "router/pane_state.h"
#include "router/router.h"

#include <QQmlEngine>

namespace orvane {

void closeSettingsPage(ProviderContainer &container, bool inPane)
{
    if (inPane) {
        container.notifier(settingsPaneProvider).pop();
        return;
    }
    const std::shared_ptr<Router> router = container.read(routerProvider);
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/"));
}

SettingsPageModel::SettingsPageModel(QObject *parent)
    : QObject(parent)
{
}

void SettingsPageModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void SettingsPageModel::start(ProviderContainer &container)
{
    // There are no subscriptions to double here, so a repeated call simply replaces the container.
    m_container = &container;
}

void SettingsPageModel::setInPane(bool inPane)
{
    // Emitting only on a real change keeps bindings on inPane from being evaluated again for
    // nothing.
    if (m_inPane == inPane)
        return;
    m_inPane = inPane;
    Q_EMIT inPaneChanged();
}

void SettingsPageModel::back()
{
    if (m_container)
        closeSettingsPage(*m_container, m_inPane);
}

} // namespace orvane
