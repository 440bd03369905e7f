/*
 * Keeps one cached element per provider key and rebuilds it lazily as the things it read change. A
 * read finds or creates the element, runs its body if it is stale, and records edges between
 * elements as bodies watch one another. Invalidation pushes marks along those edges: the source
 * becomes Dirty and is torn down, while its watchers become Check until a later pull settles
 * whether they must rebuild. A queued flush does that pull for elements with listeners or waiters,
 * then drops auto-dispose elements that nothing uses. Many steps run user code, so the loops work
 * on copies and hold shared pointers.
 */
#include "platform/state/provider_container.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

namespace orvane {

using detail::ChangeReason;
using detail::Edge;
using detail::EdgeKind;
using detail::ElementBase;
using detail::Freshness;

namespace {

Q_LOGGING_CATEGORY(lcState, "orvane.state")

void runDisposer(const std::function<void()> &callback, const QString &name)
{
    // Teardown must finish for every build, so one failing callback cannot stop the others.
    try {
        callback();
    } catch (const std::exception &error) {
        qCWarning(lcState) << "A dispose callback of" << name << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcState) << "A dispose callback of" << name << "failed.";
    }
}

} // namespace

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : m_flushContext(std::make_unique<QObject>())
    , m_thread(QThread::currentThread())
{
    for (auto &entry : overrides)
        addOverride(std::move(entry));
}

ProviderContainer::~ProviderContainer()
{
    // Set first, so dispose callbacks that come back to the container get an exception and
    // scheduleFlush does nothing.
    m_tearingDown = true;
    // Destroying the receiver discards a flush still queued, whose lambda captures this container.
    m_flushContext.reset();
    // Watchers go before what they watch; otherwise the latest created goes first.
    while (!m_elements.empty()) {
        // Picks the highest sequence among elements without dependents. With a=1 watched by b=2,
        // and c=3 unwatched, the order is c, b, a. If every element still has a dependent, the
        // latest created one goes, so the loop makes progress.
        ElementBase *next = nullptr;
        ElementBase *fallback = nullptr;
        for (const auto &entry : m_elements) {
            ElementBase *candidate = entry.second.get();
            if (!fallback || candidate->m_sequence > fallback->m_sequence)
                fallback = candidate;
            if (candidate->m_dependents.empty() && (!next || candidate->m_sequence > next->m_sequence))
                next = candidate;
        }
        disposeElement(next ? *next : *fallback);
    }
}

// An element receives its body when it is created, so an override added later could not reach it.
// That is why an existing element makes this throw.
void ProviderContainer::addOverride(Override replacement)
{
    requireUsable();
    const detail::ProviderKey key = replacement.key();
    if (replacement.wholeFamily()) {
        // Relies on the key with a null argument sorting ahead of the members of the same origin,
        // so the first hit is a member if one exists.
        auto first = m_elements.lower_bound(detail::ProviderKey{key.origin, nullptr});
        if (first != m_elements.end() && first->first.origin == key.origin)
            throw ProviderStateException(first->second->name()
                                         + QStringLiteral(" was read before its family was overridden."));
        m_familyOverrides.insert_or_assign(key.origin, std::move(replacement));
    } else {
        if (auto it = m_elements.find(key); it != m_elements.end())
            throw ProviderStateException(it->second->name() + QStringLiteral(" was read before it was overridden."));
        m_overrides.insert_or_assign(key, std::move(replacement));
    }
}

std::shared_ptr<ElementBase> ProviderContainer::obtainElement(const detail::ProviderKey &key,
                                                              const ElementFactory &create)
{
    requireUsable();
    std::shared_ptr<ElementBase> element;
    if (auto it = m_elements.find(key); it != m_elements.end()) {
        element = it->second;
    } else {
        const Override *exact = nullptr;
        const Override *family = nullptr;
        if (auto found = m_overrides.find(key); found != m_overrides.end())
            exact = &found->second;
        // A provider outside a family has no argument, so a family override cannot apply to it.
        // When both overrides are found, createElement prefers the exact one.
        if (key.arg) {
            if (auto found = m_familyOverrides.find(key.origin); found != m_familyOverrides.end())
                family = &found->second;
        }
        element = create(exact, family);
        // Stored before its first build, so a body that reads its own key finds this element and
        // reaches the cycle check below instead of creating a second one.
        m_elements.emplace(key, element);
    }
    // Must come before ensureFresh, which returns quietly for an element that is being built.
    if (element->m_building)
        throw ProviderCycleException(element->name() + QStringLiteral(" depends on itself."));
    ensureFresh(*element);
    // A plain read adds no edge or listener, so the flush has to look at this element again and
    // drop it if it is still unused.
    if (element->autoDispose())
        scheduleFlush();
    return element;
}

void ProviderContainer::invalidateKey(const detail::ProviderKey &key)
{
    requireUsable();
    if (auto it = m_elements.find(key); it != m_elements.end()) {
        auto element = it->second;
        markDirty(*element);
    }
}

void ProviderContainer::invalidateFamily(const detail::Origin *origin)
{
    requireUsable();
    // Collected first, because marking runs dispose callbacks that may add elements to the map.
    std::vector<std::shared_ptr<ElementBase>> members;
    for (auto it = m_elements.lower_bound(detail::ProviderKey{origin, nullptr});
         it != m_elements.end() && it->first.origin == origin; ++it)
        members.push_back(it->second);
    for (const auto &member : members)
        markDirty(*member);
}

void ProviderContainer::addEdge(ElementBase &from, ElementBase &to, EdgeKind kind,
                                std::function<bool()> selectionChanged)
{
    if (&from == &to)
        throw ProviderCycleException(from.name() + QStringLiteral(" depends on itself."));
    // A second watch of the same kind adds nothing, but each selection has its own selector and
    // remembered value and so needs its own edge.
    if (kind != EdgeKind::Select) {
        const bool known = std::any_of(from.m_edges.begin(), from.m_edges.end(), [&](const Edge &edge) {
            return edge.dependency == &to && edge.kind == kind;
        });
        if (known)
            return;
    }
    from.m_edges.push_back(Edge{&to, kind, std::move(selectionChanged)});
    // Counts edges, not watchers: a Value and a Future edge to the same dependency make 2, and
    // releaseEdges removes the entry when the count reaches 0.
    ++to.m_dependents[&from];
}

void ProviderContainer::releaseEdges(ElementBase &from, std::vector<Edge> edges)
{
    for (const auto &edge : edges) {
        auto &dependents = edge.dependency->m_dependents;
        auto it = dependents.find(&from);
        if (it == dependents.end())
            continue;
        if (--it->second == 0) {
            dependents.erase(it);
            if (edge.dependency->autoDispose())
                scheduleFlush();
        }
    }
}

void ProviderContainer::notifyDependents(ElementBase &element, ChangeReason reason)
{
    for (const auto &dependent : dependentsOf(element)) {
        bool dirty = false;
        // Only the edges of the dependent's current build count; a build in progress still holds
        // its previous edges, which must not mark it again.
        const auto edges = dependent->m_edges;
        for (const auto &edge : edges) {
            if (edge.dependency != &element)
                continue;
            switch (edge.kind) {
            case EdgeKind::Value:
                dirty = true;
                break;
            case EdgeKind::Future:
                // A new load or a set state replaces the future it awaited; a finished load does not.
                dirty = dirty || reason != ChangeReason::Settled;
                break;
            case EdgeKind::Select:
                // The selector is called before looking at dirty, so its remembered selection is
                // updated even when an earlier edge has already decided the result.
                dirty = edge.selectionChanged() || dirty;
                break;
            }
        }
        if (dirty)
            markDirty(*dependent);
    }
}

// The pull half. If C watches B and B watches a Dirty A, reading C descends to A and rebuilds it.
// If that leaves B in Check, B and then C return to Clean without running their bodies.
void ProviderContainer::ensureFresh(ElementBase &element)
{
    if (element.m_building || element.m_disposed)
        return;
    auto keep = element.shared_from_this();
    if (element.m_freshness == Freshness::Check) {
        // Bring each dependency up to date; one whose value changed marks this dirty.
        const auto edges = element.m_edges;
        for (const auto &edge : edges) {
            // Once this is Dirty the remaining edges belong to an outdated build, and the new one
            // may not need those dependencies at all.
            if (element.m_freshness != Freshness::Check)
                break;
            ensureFresh(*edge.dependency);
        }
        if (element.m_freshness == Freshness::Check)
            element.m_freshness = Freshness::Clean;
    }
    // Not an else branch, since the loop above can turn Check into Dirty.
    if (element.m_freshness == Freshness::Dirty)
        rebuild(element);
}

void ProviderContainer::rebuild(ElementBase &element)
{
    auto keep = element.shared_from_this();
    teardownBuild(element);
    element.m_building = true;
    element.m_dirtyAfterBuild = false;
    // The old edges stay counted during the build, so a dependency watched again goes from 1 to 2
    // and back to 1 and does not look unused in between.
    element.m_oldEdges = std::exchange(element.m_edges, {});
    element.m_ref = std::shared_ptr<Ref>(new Ref(*this, keep));
    element.build(*element.m_ref);
    element.m_building = false;
    element.m_freshness = Freshness::Clean;
    // Numbered when the first build ends, so dependencies first built inside it get lower numbers.
    // Later rebuilds keep the number.
    if (element.m_sequence == 0)
        element.m_sequence = ++m_nextSequence;
    releaseEdges(element, std::exchange(element.m_oldEdges, {}));
    element.afterBuild();
    // A mark that arrived during the build was only noted. Applying it now leaves the next build
    // to a flush or read instead of looping here.
    if (element.m_dirtyAfterBuild) {
        element.m_dirtyAfterBuild = false;
        markDirty(element);
    }
}

void ProviderContainer::markDirty(ElementBase &element)
{
    if (element.m_disposed)
        return;
    if (element.m_building) {
        element.m_dirtyAfterBuild = true;
        return;
    }
    if (element.m_freshness == Freshness::Dirty)
        return;
    auto keep = element.shared_from_this();
    // Set before the teardown, so a dispose callback that invalidates this element again returns
    // early instead of recursing.
    element.m_freshness = Freshness::Dirty;
    teardownBuild(element);
    // Watchers follow only if the new value differs, which is known once it has been computed.
    for (const auto &dependent : dependentsOf(element))
        markCheck(*dependent);
    scheduleFlush();
}

void ProviderContainer::markCheck(ElementBase &element)
{
    if (element.m_disposed)
        return;
    if (element.m_building) {
        element.m_dirtyAfterBuild = true;
        return;
    }
    // An element already in Check or Dirty has passed the mark on. In a diamond where B and C
    // watch A and D watches both, D is marked once. The build is not torn down here, as it may
    // prove still valid.
    if (element.m_freshness != Freshness::Clean)
        return;
    element.m_freshness = Freshness::Check;
    for (const auto &dependent : dependentsOf(element))
        markCheck(*dependent);
    scheduleFlush();
}

void ProviderContainer::teardownBuild(ElementBase &element)
{
    if (!element.m_ref || !element.m_ref->m_active)
        return;
    Ref &ref = *element.m_ref;
    // Deactivated first, so callbacks cannot watch or listen through this Ref, and a second
    // teardown returns at the check above.
    ref.m_active = false;
    element.afterTeardown();
    auto subscriptions = std::exchange(ref.m_subscriptions, {});
    for (auto it = subscriptions.rbegin(); it != subscriptions.rend(); ++it)
        it->cancel();
    // Moved out before running, so the loop does not depend on a list that a callback could
    // change.
    auto disposers = std::exchange(ref.m_disposers, {});
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it)
        runDisposer(*it, element.name());
}

void ProviderContainer::disposeElement(ElementBase &element)
{
    auto keep = element.shared_from_this();
    teardownBuild(element);
    element.m_disposed = true;
    releaseEdges(element, std::exchange(element.m_edges, {}));
    releaseEdges(element, std::exchange(element.m_oldEdges, {}));
    // Only a container being destroyed disposes a value that is still watched.
    for (const auto &entry : std::exchange(element.m_dependents, {})) {
        // Edges hold plain pointers, so the watchers must forget this element before it is
        // destroyed.
        auto &edges = entry.first->m_edges;
        edges.erase(std::remove_if(edges.begin(), edges.end(),
                                   [&](const Edge &edge) { return edge.dependency == &element; }),
                    edges.end());
    }
    m_elements.erase(element.key());
    element.afterDispose();
}

bool ProviderContainer::inUse(const ElementBase &element) const
{
    return element.m_building || !element.m_dependents.empty() || element.hasListeners() || element.hasWaiters();
}

void ProviderContainer::scheduleFlush()
{
    if (m_flushScheduled || m_tearingDown)
        return;
    m_flushScheduled = true;
    // Queued, so marks made in one turn share a flush, and a provider read now and listened to
    // later in the same turn survives.
    QMetaObject::invokeMethod(m_flushContext.get(), [this] { flush(); }, Qt::QueuedConnection);
}

void ProviderContainer::flush()
{
    // Cleared first, so marks made during this flush can schedule another.
    m_flushScheduled = false;
    // Values that someone listens to or awaits are brought up to date now; the rest wait for
    // their next read.
    std::vector<std::shared_ptr<ElementBase>> stale;
    for (const auto &entry : m_elements) {
        const auto &element = entry.second;
        if (element->m_freshness != Freshness::Clean && (element->hasListeners() || element->hasWaiters()))
            stale.push_back(element);
    }
    for (const auto &element : stale)
        ensureFresh(*element);

    // Disposing a watcher can free what it watched. For an unused auto-dispose chain where c
    // watches b and b watches a, the rounds drop c, b and a, and a fourth finds nothing.
    for (bool disposed = true; disposed;) {
        disposed = false;
        std::vector<std::shared_ptr<ElementBase>> unused;
        for (const auto &entry : m_elements) {
            if (entry.second->autoDispose() && !inUse(*entry.second))
                unused.push_back(entry.second);
        }
        for (const auto &element : unused) {
            // Checked again because callbacks of an element disposed earlier in this round may
            // have put this one to use.
            if (!element->m_disposed && !inUse(*element)) {
                disposeElement(*element);
                disposed = true;
            }
        }
    }
}

// A copy: marking and notifying run user code (dispose callbacks, selectors) that may change the
// graph.
std::vector<std::shared_ptr<ElementBase>> ProviderContainer::dependentsOf(const ElementBase &element)
{
    const auto &dependents = element.m_dependents;
    std::vector<std::shared_ptr<ElementBase>> result;
    result.reserve(dependents.size());
    for (const auto &entry : dependents)
        result.push_back(entry.first->shared_from_this());
    return result;
}

void ProviderContainer::requireUsable() const
{
    // The thread check is an assertion and disappears where Qt assertions are disabled, while the
    // teardown check below stays in every build.
    Q_ASSERT_X(QThread::currentThread() == m_thread, "ProviderContainer", "used off the thread that made it");
    if (m_tearingDown)
        throw ProviderDisposedException(QStringLiteral("The provider container is being destroyed."));
}

} // namespace orvane
