#pragma once

// The app's navigation history over the route table. The root navigator holds a stack of
// entries: the shell (whose own stack holds the pages of the shell routes) and the full-window
// pages pushed over it. The views follow it through PageStack; code reaches it through
// `routerProvider`.
//
//   auto router = container.read(routerProvider);
//   router->go(u"/search"_s);                      // top-level: the whole history is replaced
//   router->push(u"/note/"_s + id);                // a full-window page over the shell
//   router->push(u"/capture"_s, QVariant::fromValue(target));
//
// go() to a shell location keeps the shell (and so the rail and the reading pane) and replaces
// its page; a page whose location and payload stay the same keeps its key, and with it its view
// and state. A location that matches no route is ignored and logged (the location only; a
// payload is never logged).
//
// A page can refuse to be left by the back action: it registers a `canLeave` guard under its
// key (currentPageKey() while its view is being made), and maybePop() asks it first. While a page
// of the shell is on top, the shell's back handler gets the back action before anything else.

#include "router/route_page.h"
#include "router/router.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

namespace orvane {

/// One entry of the root navigator: the shell with its pages, or a full-window page.
struct RouterEntry {
    QString key;
    bool isShell = false;
    /// The full-window page (not for the shell).
    RoutePage page;
    /// The shell's pages, bottom first (the shell only; never empty).
    QList<RoutePage> shellPages;

    bool operator==(const RouterEntry &) const = default;
};

class AppRouter : public QObject, public Router
{
    Q_OBJECT
public:
    /// Answers whether the page may be left; false keeps it.
    using CanLeave = std::function<QCoro::Task<bool>()>;

    /// Starts at "/".
    explicit AppRouter(QObject *parent = nullptr);

    void go(const QString &location, const QVariant &extra = {}) override;
    void push(const QString &location, const QVariant &extra = {}) override;
    /// Swaps the current page for the location's (the last page of the shell takes the shell with it).
    void replace(const QString &location, const QVariant &extra = {}) override;
    /// Closes the current page: the top of the shell's stack, else the top entry. Nothing when it
    /// is the only page.
    void pop(const QVariant &result = {}) override;
    bool canPop() const override;
    QString location() const override;

    /// The back action: asks the current page's guard, then pops. True when it popped.
    QCoro::Task<bool> maybePop(QVariant result = {});
    /// Registers the guard of the page `pageKey`; it goes with the page. An empty guard removes it.
    void setCanLeave(const QString &pageKey, CanLeave guard);
    /// Lets the shell of `owner` take back requests while one of its pages is on top: maybePop()
    /// asks `handler` first, and stops when it answers true. An empty handler removes the one of
    /// `owner`.
    void setShellBackHandler(const QObject *owner, std::function<bool()> handler);

    /// The root navigator's entries, bottom first.
    const QList<RouterEntry> &entries() const { return m_entries; }
    /// The entry with `key`, or null.
    const RouterEntry *entry(const QString &key) const;
    /// The page shown on top.
    const RoutePage &currentPage() const;
    QString currentPageKey() const { return currentPage().key; }

Q_SIGNALS:
    /// The history changed; PageStacks bring their views in line.
    void changed();

private:
    /// The page for `location`, or none after logging that it is unknown.
    std::optional<RoutePage> resolve(const QString &location, const QVariant &extra) const;
    RoutePage withNewKey(RoutePage page);
    RouterEntry newShell(RoutePage page);
    RouterEntry newRootEntry(RoutePage page);
    void pushPage(RoutePage page);
    void removeCurrentPage();
    void commit();

    QList<RouterEntry> m_entries;
    QHash<QString, CanLeave> m_guards;
    const QObject *m_shellBackOwner = nullptr;
    std::function<bool()> m_shellBack;
    quint64 m_nextKey = 1;
};

} // namespace orvane
