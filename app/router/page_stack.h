#pragma once

// Keeps one StackView (RouterStack.qml) in line with the app's router: the root navigator's
// entries, or the pages of one shell. After every change of the history it works out the one
// StackView operation that turns the pages on screen into the new ones (push, pop down to a page,
// replace from a page upwards) and hands it to the view with the pages to create.
//
// Each page is made from the QML type its route names (a screen of the module, found by type
// name, so a screen built later needs only to exist); until that type exists the page is a
// RoutePlaceholder naming the view. The shell entry is a ShellRouteView.

#include "router/app_router.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlComponent;
class QQmlEngine;

namespace orvane {

class PageStack : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The shell entry whose pages this stack shows; empty for the root navigator.
    Q_PROPERTY(QString shellKey READ shellKey WRITE setShellKey NOTIFY shellKeyChanged)

public:
    enum Operation {
        /// Drop every page and show these at once, without a transition.
        Reset,
        /// Push these pages.
        Push,
        /// Pop down to the page at `index`, which stays.
        PopTo,
        /// Replace the page at `index` and those above it with these.
        ReplaceFrom,
    };
    Q_ENUM(Operation)

    /// One StackView operation; `index` for PopTo and ReplaceFrom.
    struct Change {
        Operation kind = Push;
        int index = 0;
        /// The keys of the pages to create, bottom first.
        QStringList added;

        bool operator==(const Change &) const = default;
    };

    /// The operation that turns the pages `from` into `to` (keys, bottom first); none when equal.
    static std::optional<Change> changeBetween(const QStringList &from, const QStringList &to);

    explicit PageStack(QObject *parent = nullptr);
    ~PageStack() override;

    QString shellKey() const { return m_shellKey; }
    void setShellKey(const QString &key);

    /// Follows `router` (instead of the one of the engine's state container, for tests).
    void setRouter(std::shared_ptr<AppRouter> router);
    /// The keys of the pages the view has been told to show, bottom first.
    QStringList keys() const { return m_keys; }

    /// Shows the current pages at once; the view calls it when it is complete.
    Q_INVOKABLE void start();

    void classBegin() override {}
    /// Finds the router of the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void shellKeyChanged();
    /// The view runs `kind` with `items`: a component and its initial properties per new page.
    void operation(int kind, int index, const QVariantList &items);

private:
    /// The keys this stack shows now according to the router.
    QStringList targetKeys() const;
    /// A component and its initial properties for each of `keys`.
    QVariantList itemsFor(const QStringList &keys) const;
    void sync();

    QString m_shellKey;
    std::shared_ptr<AppRouter> m_router;
    QMetaObject::Connection m_changed;
    QStringList m_keys;
    bool m_started = false;
};

/// The component that makes a `type` of the app's QML module in `engine`, or null when the module
/// has no such type. Made once per engine and type.
QQmlComponent *moduleTypeComponent(QQmlEngine &engine, const QString &type);

} // namespace orvane
