#pragma once

// One view made from a QML type of the app's module by name, kept as long as its key stays the
// same: a new key replaces it with a fresh view (and fresh state), the same key keeps it whatever
// else changes. The view fills this item. A type the module does not have (a screen not built
// yet) shows `fallbackType` with the properties `viewName` and `location` (the key), or nothing.
//
//   KeyedView {
//       anchors.fill: parent
//       viewType: host.viewType           // "NoteReadingPane"
//       viewKey: host.viewKey             // "read-" + the note id
//       arguments: host.viewArguments     // set on the view when it is made
//       fallbackType: "RoutePlaceholder"
//   }
//
// Only the arguments the view declares are set. The view follows a change of type or key on the
// next turn of the event loop; the replaced view is then hidden and deleted later, so a view may
// cause its own replacement from its handlers.

#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class KeyedView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString viewType READ viewType WRITE setViewType NOTIFY viewTypeChanged)
    Q_PROPERTY(QString viewKey READ viewKey WRITE setViewKey NOTIFY viewKeyChanged)
    Q_PROPERTY(QVariantMap arguments READ arguments WRITE setArguments NOTIFY argumentsChanged)
    Q_PROPERTY(QString fallbackType READ fallbackType WRITE setFallbackType NOTIFY fallbackTypeChanged)
    /// The view shown now, or null.
    Q_PROPERTY(QQuickItem *view READ view NOTIFY viewChanged)

public:
    explicit KeyedView(QQuickItem *parent = nullptr);
    ~KeyedView() override;

    QString viewType() const { return m_viewType; }
    void setViewType(const QString &type);
    QString viewKey() const { return m_viewKey; }
    void setViewKey(const QString &key);
    QVariantMap arguments() const { return m_arguments; }
    void setArguments(const QVariantMap &arguments);
    QString fallbackType() const { return m_fallbackType; }
    void setFallbackType(const QString &type);
    QQuickItem *view() const { return m_view; }

Q_SIGNALS:
    void viewTypeChanged();
    void viewKeyChanged();
    void argumentsChanged();
    void fallbackTypeChanged();
    void viewChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    /// Runs rebuild() on the next turn of the event loop, once the type, the key and the
    /// arguments that change together have all changed.
    void scheduleRebuild();
    /// Makes the view when the type and key it shows are not the wanted ones.
    void rebuild();
    void dropView();
    QQuickItem *make(const QString &type, const QVariantMap &arguments);

    QString m_viewType;
    QString m_viewKey;
    QVariantMap m_arguments;
    QString m_fallbackType;
    QPointer<QQuickItem> m_view;
    QString m_shownType;
    QString m_shownKey;
    bool m_rebuildPending = false;
};

} // namespace orvane
