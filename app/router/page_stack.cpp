/*
 * Mirrors the router's history as a list of page keys and reports each difference to the view as
 * one stack operation. A router change runs sync, which compares the keys last reported with the
 * current ones and emits the operation along with the components and properties of the new pages.
 * Nothing is emitted before start, which sends the first full set. Components are compiled from a
 * type name and cached on the engine.
 */
#include "router/page_stack.h"

#include "platform/state/qml_provider_scope.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lcPages, "orvane.router")

const QString kPlaceholderType = QStringLiteral("RoutePlaceholder");
const QString kShellType = QStringLiteral("ShellRouteView");

} // namespace

QQmlComponent *moduleTypeComponent(QQmlEngine &engine, const QString &type)
{
    // Kept as children of the engine: pages made from them may live as long as it does.
    const QString name = QStringLiteral("orvane-type:") + type;
    // A component that failed to compile stays cached too, so a missing type is compiled and
    // reported once and gives null from then on.
    if (auto *known = engine.findChild<QQmlComponent *>(name, Qt::FindDirectChildrenOnly))
        return known->isReady() ? known : nullptr;
    auto *component = new QQmlComponent(&engine, &engine);
    component->setObjectName(name);
    component->setData("import Orvane\n" + type.toUtf8() + " {}\n",
                       QUrl(QStringLiteral("qrc:/Orvane/router/") + type + QStringLiteral("Page.qml")));
    if (component->isError()) {
        // A type that does not exist yet is expected; one that exists and fails is a fault.
        const QString errors = component->errorString();
        if (!errors.contains(type + QStringLiteral(" is not a type")))
            qCWarning(lcPages).noquote() << "The view" << type << "failed to load:" << errors;
        return nullptr;
    }
    return component;
}

// Compares the common prefix of both lists; what follows it decides the operation. From [a, b, c],
// the list [a, b, c, d] gives Push of d, [a] gives PopTo 0, and [a, d] gives ReplaceFrom 1 with d.
std::optional<PageStack::Change> PageStack::changeBetween(const QStringList &from, const QStringList &to)
{
    qsizetype common = 0;
    while (common < from.size() && common < to.size() && from.at(common) == to.at(common))
        ++common;
    if (common == from.size() && common == to.size())
        return std::nullopt;
    // Has to come before the pop case, which would give index -1 for an empty target.
    if (to.isEmpty())
        return Change{Reset, 0, {}};
    if (common == from.size())
        return Change{Push, int(common), to.mid(common)};
    // The index names the page that stays, the last common one, hence one less than the prefix
    // length.
    if (common == to.size())
        return Change{PopTo, int(common - 1), {}};
    return Change{ReplaceFrom, int(common), to.mid(common)};
}

PageStack::PageStack(QObject *parent)
    : QObject(parent)
{
}

PageStack::~PageStack() = default;

void PageStack::setShellKey(const QString &key)
{
    if (m_shellKey == key)
        return;
    m_shellKey = key;
    Q_EMIT shellKeyChanged();
    if (m_started)
        sync();
}

void PageStack::setRouter(std::shared_ptr<AppRouter> router)
{
    // Without this, the previous router would go on triggering sync after being replaced.
    QObject::disconnect(m_changed);
    m_router = std::move(router);
    if (m_router)
        m_changed = connect(m_router.get(), &AppRouter::changed, this, &PageStack::sync);
    if (m_started)
        sync();
}

void PageStack::componentComplete()
{
    // A router handed over before completion is kept rather than replaced by the container's.
    if (m_router)
        return;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return;
    auto router = std::dynamic_pointer_cast<AppRouter>(QmlProviderScope::of(*engine).read(routerProvider));
    if (!router)
        qCWarning(lcPages) << "The router is not the app's router; no pages are shown";
    setRouter(std::move(router));
}

void PageStack::start()
{
    if (m_started)
        return;
    m_started = true;
    // Recorded before the signal, so that a history change during its handling is compared with
    // the pages just announced.
    m_keys = targetKeys();
    Q_EMIT operation(Reset, 0, itemsFor(m_keys));
}

QStringList PageStack::targetKeys() const
{
    QStringList keys;
    if (!m_router)
        return keys;
    // An empty key selects the root navigator's entries; otherwise the pages inside that shell
    // entry are listed, and none if the entry is not in the history.
    if (m_shellKey.isEmpty()) {
        for (const RouterEntry &entry : m_router->entries())
            keys << entry.key;
    } else if (const RouterEntry *shell = m_router->entry(m_shellKey)) {
        for (const RoutePage &page : shell->shellPages)
            keys << page.key;
    }
    return keys;
}

QVariantList PageStack::itemsFor(const QStringList &keys) const
{
    // The list is flat, with two elements per page: the component, then its property map. The view
    // has to read it in pairs.
    QVariantList items;
    QQmlEngine *engine = qmlEngine(this);
    if (!engine || !m_router)
        return items;
    const auto pageWithKey = [this](const QString &key) -> const RoutePage * {
        if (m_shellKey.isEmpty()) {
            const RouterEntry *entry = m_router->entry(key);
            // Null for a shell entry sends the loop below to its last branch, which makes the
            // shell view and passes it the key.
            return entry && !entry->isShell ? &entry->page : nullptr;
        }
        const RouterEntry *shell = m_router->entry(m_shellKey);
        if (!shell)
            return nullptr;
        for (const RoutePage &page : shell->shellPages) {
            if (page.key == key)
                return &page;
        }
        return nullptr;
    };
    for (const QString &key : keys) {
        if (const RoutePage *page = pageWithKey(key)) {
            if (QQmlComponent *screen = moduleTypeComponent(*engine, page->view)) {
                items << QVariant::fromValue<QObject *>(screen) << page->arguments;
            } else {
                items << QVariant::fromValue<QObject *>(moduleTypeComponent(*engine, kPlaceholderType))
                      << QVariantMap{{QStringLiteral("viewName"), page->view},
                                     {QStringLiteral("location"), page->location}};
            }
        } else {
            items << QVariant::fromValue<QObject *>(moduleTypeComponent(*engine, kShellType))
                  << QVariantMap{{QStringLiteral("shellKey"), key}};
        }
    }
    return items;
}

void PageStack::sync()
{
    if (!m_started)
        return;
    // A shell that left the history is being taken down with its view: nothing to follow.
    if (!m_shellKey.isEmpty() && (!m_router || !m_router->entry(m_shellKey)))
        return;
    const QStringList target = targetKeys();
    const auto change = changeBetween(m_keys, target);
    if (!change)
        return;
    // As in start, the keys are updated before the signal, so a nested sync does not repeat this
    // operation.
    m_keys = target;
    Q_EMIT operation(change->kind, change->index, itemsFor(change->added));
}

} // namespace orvane
