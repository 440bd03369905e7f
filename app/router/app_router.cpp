/*
 * Holds the history as a list of entries whose last one is current; a shell entry nests its own
 * page list. go(), push() and replace() resolve the location first, so an unknown one leaves the
 * history as it was, then edit the entries and end in commit(), which drops the guards of pages
 * that are gone and emits changed(). The back action is a coroutine, because a guard may take time
 * to answer.
 */
#include "router/app_router.h"

#include "router/app_routes.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lcRouter, "orvane.router")

bool samePlace(const RoutePage &page, const RoutePage &other)
{
    return page.location == other.location && page.extra == other.extra;
}

} // namespace

AppRouter::AppRouter(QObject *parent)
    : QObject(parent)
{
    if (auto home = resolve(QStringLiteral("/"), {}))
        m_entries = {newShell(*home)};
}

std::optional<RoutePage> AppRouter::resolve(const QString &location, const QVariant &extra) const
{
    auto page = matchLocation(location, extra);
    if (!page)
        qCWarning(lcRouter).noquote() << "No route for" << location << "- ignored";
    return page;
}

RoutePage AppRouter::withNewKey(RoutePage page)
{
    // One counter serves pages and shells and is never wound back, so a key is not used twice: the
    // first shell is shell-1, its page is page-2, and a note pushed next is page-3.
    page.key = QStringLiteral("page-%1").arg(m_nextKey++);
    return page;
}

RouterEntry AppRouter::newShell(RoutePage page)
{
    RouterEntry shell;
    shell.key = QStringLiteral("shell-%1").arg(m_nextKey++);
    shell.isShell = true;
    shell.shellPages = {withNewKey(std::move(page))};
    return shell;
}

RouterEntry AppRouter::newRootEntry(RoutePage page)
{
    RouterEntry entry;
    entry.page = withNewKey(std::move(page));
    entry.key = entry.page.key;
    return entry;
}

void AppRouter::go(const QString &location, const QVariant &extra)
{
    auto page = resolve(location, extra);
    if (!page)
        return;
    const RouterEntry *bottom = m_entries.isEmpty() ? nullptr : &m_entries.first();
    RouterEntry next;
    if (page->level == RouteLevel::shell) {
        if (bottom && bottom->isShell) {
            // The shell stays; a page at the same place stays with it.
            next = *bottom;
            const RoutePage &first = bottom->shellPages.first();
            // Compares with the shell's bottom page, not the one on top: with / and /search
            // stacked, going to / keeps the first page and its key and drops /search, while going
            // to /search makes a page with a new key.
            next.shellPages = {samePlace(first, *page) ? first : withNewKey(*page)};
        } else {
            next = newShell(*page);
        }
    } else {
        next = bottom && !bottom->isShell && samePlace(bottom->page, *page) ? *bottom : newRootEntry(*page);
    }
    m_entries = {next};
    commit();
}

void AppRouter::push(const QString &location, const QVariant &extra)
{
    auto page = resolve(location, extra);
    if (!page)
        return;
    pushPage(*page);
    commit();
}

void AppRouter::pushPage(RoutePage page)
{
    if (page.level == RouteLevel::shell) {
        // Only a shell on top takes the page. With a full-window page over the shell, a shell
        // route starts a second shell above it, so the new page is the one seen.
        if (!m_entries.isEmpty() && m_entries.last().isShell)
            m_entries.last().shellPages.append(withNewKey(std::move(page)));
        else
            m_entries.append(newShell(std::move(page)));
        return;
    }
    m_entries.append(newRootEntry(std::move(page)));
}

void AppRouter::replace(const QString &location, const QVariant &extra)
{
    auto page = resolve(location, extra);
    if (!page)
        return;
    // Removing may empty the list; pushPage() copes with that, and the views hear only of the
    // final state.
    removeCurrentPage();
    pushPage(*page);
    commit();
}

void AppRouter::removeCurrentPage()
{
    if (m_entries.isEmpty())
        return;
    RouterEntry &top = m_entries.last();
    // A shell must keep at least one page, so its last page goes by removing the whole entry.
    if (top.isShell && top.shellPages.size() > 1)
        top.shellPages.removeLast();
    else
        m_entries.removeLast();
}

void AppRouter::pop(const QVariant &)
{
    if (!canPop())
        return;
    removeCurrentPage();
    commit();
}

bool AppRouter::canPop() const
{
    if (m_entries.isEmpty())
        return false;
    const RouterEntry &top = m_entries.last();
    return m_entries.size() > 1 || (top.isShell && top.shellPages.size() > 1);
}

QString AppRouter::location() const
{
    return currentPage().location;
}

const RoutePage &AppRouter::currentPage() const
{
    static const RoutePage none;
    if (m_entries.isEmpty())
        return none;
    const RouterEntry &top = m_entries.last();
    return top.isShell ? top.shellPages.last() : top.page;
}

const RouterEntry *AppRouter::entry(const QString &key) const
{
    for (const RouterEntry &candidate : m_entries) {
        if (candidate.key == key)
            return &candidate;
    }
    return nullptr;
}

QCoro::Task<bool> AppRouter::maybePop(QVariant result)
{
    if (m_shellBack && !m_entries.isEmpty() && m_entries.last().isShell) {
        // A copy, since the handler may replace or clear m_shellBack while it runs.
        const std::function<bool()> shellBack = m_shellBack;
        if (shellBack())
            co_return true;
    }
    if (!canPop())
        co_return false;
    const QString key = currentPageKey();
    // The copy keeps the guard's captures alive during the wait, even when commit() erases the map
    // entry meanwhile.
    const CanLeave guard = m_guards.value(key);
    if (guard) {
        // The router may be destroyed while the guard waits for its answer, so self is tested
        // before any member is touched again.
        QPointer<AppRouter> self(this);
        auto asking = guard();
        const bool allowed = co_await asking;
        // The answer counts only for the page that asked, if it is still on top.
        if (!self || !allowed || currentPageKey() != key)
            co_return false;
    }
    pop(result);
    co_return true;
}

void AppRouter::setCanLeave(const QString &pageKey, CanLeave guard)
{
    if (guard)
        m_guards.insert(pageKey, std::move(guard));
    else
        m_guards.remove(pageKey);
}

void AppRouter::setShellBackHandler(const QObject *owner, std::function<bool()> handler)
{
    // A new handler replaces the old one whoever owns it, but only the current owner can clear it,
    // so a shell that goes away late does not remove its successor's.
    if (handler) {
        m_shellBackOwner = owner;
        m_shellBack = std::move(handler);
    } else if (m_shellBackOwner == owner) {
        m_shellBackOwner = nullptr;
        m_shellBack = {};
    }
}

void AppRouter::commit()
{
    // Guards go with their pages.
    QSet<QString> keys;
    for (const RouterEntry &entry : std::as_const(m_entries)) {
        if (entry.isShell) {
            for (const RoutePage &page : entry.shellPages)
                keys.insert(page.key);
        } else {
            keys.insert(entry.page.key);
        }
    }
    for (auto it = m_guards.begin(); it != m_guards.end();) {
        if (keys.contains(it.key()))
            ++it;
        else
            it = m_guards.erase(it);
    }
    Q_EMIT changed();
}

} // namespace orvane
