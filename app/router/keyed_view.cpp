/*
 * Shows one QML view chosen by type and key, and makes a new one when either changes. The setters
 * queue a single rebuild() on the event loop, so a type and a key set together cause one change of
 * view. rebuild() drops the old view, then calls make(), and turns to the fallback type when that
 * gives nothing.
 */
#include "router/keyed_view.h"

#include "router/page_stack.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lcKeyedView, "orvane.router")

} // namespace

KeyedView::KeyedView(QQuickItem *parent)
    : QQuickItem(parent)
{
}

KeyedView::~KeyedView()
{
    delete m_view.data();
}

void KeyedView::setViewType(const QString &type)
{
    if (m_viewType == type)
        return;
    m_viewType = type;
    Q_EMIT viewTypeChanged();
    scheduleRebuild();
}

void KeyedView::setViewKey(const QString &key)
{
    if (m_viewKey == key)
        return;
    m_viewKey = key;
    Q_EMIT viewKeyChanged();
    scheduleRebuild();
}

void KeyedView::setArguments(const QVariantMap &arguments)
{
    if (m_arguments == arguments)
        return;
    // Taken when the next view is made; the view shown keeps its own state.
    m_arguments = arguments;
    Q_EMIT argumentsChanged();
}

void KeyedView::setFallbackType(const QString &type)
{
    if (m_fallbackType == type)
        return;
    m_fallbackType = type;
    Q_EMIT fallbackTypeChanged();
}

void KeyedView::componentComplete()
{
    QQuickItem::componentComplete();
    rebuild();
}

void KeyedView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (m_view)
        m_view->setSize(newGeometry.size());
}

void KeyedView::scheduleRebuild()
{
    // Before completion nothing is queued, since componentComplete() builds with the values set by
    // then.
    if (m_rebuildPending || !isComponentComplete())
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &KeyedView::rebuild, Qt::QueuedConnection);
}

void KeyedView::rebuild()
{
    // Cleared first, so a change made while the view is being created can queue another pass.
    m_rebuildPending = false;
    if (!isComponentComplete())
        return;
    if (m_view && m_shownType == m_viewType && m_shownKey == m_viewKey)
        return;
    // With no view and the same type and key as last time, the attempt is not repeated; an empty
    // key does not stop a new try.
    if (!m_view && m_shownType == m_viewType && m_shownKey == m_viewKey && !m_shownKey.isEmpty())
        return;
    dropView();
    m_shownType = m_viewType;
    m_shownKey = m_viewKey;
    if (!m_viewType.isEmpty()) {
        QQuickItem *made = make(m_viewType, m_arguments);
        if (!made && !m_fallbackType.isEmpty()) {
            made = make(m_fallbackType,
                        {{QStringLiteral("viewName"), m_viewType}, {QStringLiteral("location"), m_viewKey}});
        }
        m_view = made;
    }
    Q_EMIT viewChanged();
}

void KeyedView::dropView()
{
    if (!m_view)
        return;
    QQuickItem *old = m_view;
    m_view = nullptr;
    old->setVisible(false);
    old->setParentItem(nullptr);
    old->setParent(nullptr);
    // Deferred, because the change may have been started by code in the old view that is still
    // running; hidden and without a parent, the view no longer shows meanwhile.
    old->deleteLater();
}

QQuickItem *KeyedView::make(const QString &type, const QVariantMap &arguments)
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return nullptr;
    QQmlComponent *component = moduleTypeComponent(*engine, type);
    if (!component)
        return nullptr;
    QQmlContext *context = QQmlEngine::contextForObject(this);
    // Creation is split so that the initial properties and the parent are in place before
    // completeCreate() finishes the bindings and runs Component.onCompleted.
    QObject *object = component->beginCreate(context ? context : engine->rootContext());
    if (!object) {
        qCWarning(lcKeyedView).noquote() << "The view" << type << "could not be made:" << component->errorString();
        return nullptr;
    }
    // Only what the view declares: it may not need every argument.
    QVariantMap declared;
    for (auto it = arguments.cbegin(); it != arguments.cend(); ++it) {
        if (object->metaObject()->indexOfProperty(it.key().toUtf8().constData()) >= 0)
            declared.insert(it.key(), it.value());
    }
    component->setInitialProperties(object, declared);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item)
        item->setParentItem(this);
    // Runs for an object that is not an item too, to end the creation begun above before the
    // object is deleted.
    component->completeCreate();
    if (!item) {
        qCWarning(lcKeyedView).noquote() << "The view" << type << "is not an item";
        delete object;
        return nullptr;
    }
    // Without this the QML engine's garbage collector could take an item that C++ still holds.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    item->setSize(size());
    return item;
}

} // namespace orvane
