#include "platform/state/qml_provider_scope.h"

#include "platform/state/provider_container.h"

#include <QObject>
#include <QQmlEngine>

#include <utility>
#include <vector>

namespace orvane {

namespace {

const auto kHolderName = QStringLiteral("orvane.providerScope");

// A child of the engine: QObject children go after the engine's own teardown (its objects and
// singletons), so everything that watches the container lets go of it first.
class ScopeHolder : public QObject
{
public:
    ScopeHolder(std::shared_ptr<ProviderContainer> container, QObject *parent)
        : QObject(parent)
        , container(std::move(container))
    {
        setObjectName(kHolderName);
    }
    std::shared_ptr<ProviderContainer> container;
    // Containers replaced by a later attach: what read them still holds subscriptions into them.
    std::vector<std::shared_ptr<ProviderContainer>> replaced;
};

ScopeHolder *holderOf(const QQmlEngine &engine)
{
    return dynamic_cast<ScopeHolder *>(engine.findChild<QObject *>(kHolderName, Qt::FindDirectChildrenOnly));
}

} // namespace

void QmlProviderScope::attach(QQmlEngine &engine, std::shared_ptr<ProviderContainer> container)
{
    if (auto *holder = holderOf(engine)) {
        holder->replaced.push_back(std::exchange(holder->container, std::move(container)));
        return;
    }
    new ScopeHolder(std::move(container), &engine);
}

ProviderContainer &QmlProviderScope::of(QQmlEngine &engine)
{
    if (auto *container = find(engine))
        return *container;
    auto container = std::make_shared<ProviderContainer>();
    attach(engine, container);
    return *container;
}

ProviderContainer *QmlProviderScope::find(const QQmlEngine &engine)
{
    const auto *holder = holderOf(engine);
    return holder ? holder->container.get() : nullptr;
}

} // namespace orvane
