#pragma once

// Internal to the state container: the cached state of one provider (or one family member)
// inside one ProviderContainer, and its place in the dependency graph. The container owns the
// graph logic; the typed subclasses (value_element.h, async_element.h, notifier_element.h) own
// the value.

#include "platform/state/provider_key.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace orvane {

class ProviderContainer;
class Ref;

namespace detail {

/// Clean: the value is current. Check: a provider it depends on (directly or not) was
/// invalidated, so the value is stale only if that one's new value differs. Dirty: the value must
/// be computed again before it is read.
enum class Freshness {
    Clean,
    Check,
    Dirty,
};

/// How a build depends on another provider: on its value, on the future of its current load
/// (rebuilt on invalidation, not when the load finishes), or on a selected part of its value.
enum class EdgeKind {
    Value,
    Future,
    Select,
};

/// Why a value changed: its own rebuild, a load that finished, or a notifier that set a new state.
enum class ChangeReason {
    Rebuilt,
    Settled,
    Set,
};

class ElementBase;

struct Edge {
    ElementBase *dependency = nullptr;
    EdgeKind kind = EdgeKind::Value;
    /// Select edges only: recomputes the selection and says whether it differs from the last one.
    std::function<bool()> selectionChanged;
};

struct ElementInit {
    ProviderContainer *container = nullptr;
    ProviderKey key;
    QString name;
    Disposal disposal = Disposal::KeepAlive;
};

class ElementBase : public std::enable_shared_from_this<ElementBase>
{
public:
    explicit ElementBase(ElementInit init);
    virtual ~ElementBase();
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;

    const ProviderKey &key() const { return m_key; }
    /// The debug name, with the argument of a family member.
    const QString &name() const { return m_name; }
    bool autoDispose() const { return m_disposal == Disposal::AutoDispose; }
    bool isBuilding() const { return m_building; }
    bool isDisposed() const { return m_disposed; }
    /// The handle of the latest build (inactive once that build was torn down); null before the
    /// first build.
    const std::shared_ptr<Ref> &currentRef() const { return m_ref; }

    /// True while a listener (from outside or from another provider's build) is registered.
    virtual bool hasListeners() const = 0;
    /// True while someone awaits the future of the current load.
    virtual bool hasWaiters() const { return false; }

protected:
    /// Computes the value. Failures become the stored value's error; nothing escapes.
    virtual void build(Ref &ref) = 0;
    /// Runs after the container has marked the build finished: publishes what the build changed.
    virtual void afterBuild() {}
    /// The current build was torn down: results still on their way belong to it.
    virtual void afterTeardown() {}
    /// The last call before the element leaves its container.
    virtual void afterDispose() {}

    /// Tells the builds that watch this element that its value changed.
    void notifyDependents(ChangeReason reason);
    /// A listener or waiter went away, so an auto-dispose element may now be unused.
    void usageDropped();

private:
    friend class orvane::ProviderContainer;

    ProviderContainer *m_container;
    ProviderKey m_key;
    QString m_name;
    Disposal m_disposal;
    Freshness m_freshness = Freshness::Dirty;
    bool m_building = false;
    bool m_dirtyAfterBuild = false;
    bool m_disposed = false;
    quint64 m_sequence = 0;
    std::vector<Edge> m_edges;
    std::vector<Edge> m_oldEdges;
    std::map<ElementBase *, int> m_dependents;
    std::shared_ptr<Ref> m_ref;
};

} // namespace detail
} // namespace orvane
