#pragma once

// The reactive state container. Providers are declared once, as global definitions with a debug
// name; every ProviderContainer keeps its own cached value per provider (and per family
// argument), computed on first read and kept until invalidated. Everything runs on the UI thread.
//
//   inline const auto notesSortProvider =
//       NotifierProvider<NoteSortController>(u"notesSort"_s);
//   inline const auto noteRepositoryProvider = FutureProvider<std::shared_ptr<NoteRepository>>(
//       u"noteRepository"_s, [](Ref &ref) -> QCoro::Task<std::shared_ptr<NoteRepository>> {
//           auto db = co_await openDatabase();
//           ref.onDispose([db] { db->close(); });
//           co_return std::make_shared<NoteRepository>(db);
//       });
//   inline const auto notebookNotesProvider = FutureProviderFamily<QList<Note>, QString>(
//       u"notebookNotes"_s, [](Ref &ref, const QString &notebookId) -> QCoro::Task<QList<Note>> {
//           auto repository = co_await ref.watchFuture(noteRepositoryProvider);
//           const NoteSort sort = ref.watch(notesSortProvider);   // re-sorts on change
//           co_return co_await repository->getNotesInNotebook(notebookId, sort);
//       });
//   inline const auto searchProvider = FutureProviderFamily<QList<Note>, QString>(
//       u"search"_s, searchBody, Disposal::AutoDispose);      // dropped once nothing watches
//
//   ProviderContainer container({noteRepositoryProvider.overrideWithValue(fakeRepository)});
//   auto sub = container.watch(notebookNotesProvider(id), [this](const AsyncValue<QList<Note>> &notes) {
//       setNotes(notes);                                       // now, and on every change
//   });
//   container.notifier(notesSortProvider).setSort(NoteSort::Title);
//   container.invalidate(notebookNotesProvider);              // every argument's value
//
// Watching: a build that `watch`es another provider is computed again when that one's value
// changes, including when it is invalidated and recomputes to a different value (a future
// provider always does: it goes back to loading); a selection `watch(p, select)` only when the
// selected part changes. Values are compared with == where the type has it. Invalidation tears
// the build down at once (its listeners cancelled, its dispose callbacks run, the latest first);
// values with listeners are computed again on the next turn of the event loop, the others on
// their next read. A future provider's load that finishes after a newer load started is dropped.
// On destruction every build is torn down, the latest created first and watchers before what
// they watch.

#include "platform/state/async_value.h"
#include "platform/state/broadcast.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"
#include "platform/state/provider_exception.h"
#include "platform/state/provider_override.h"
#include "platform/state/ref.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class QThread;

namespace orvane {

class ProviderContainer
{
public:
    /// A container whose providers use `overrides` in place of their own bodies.
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    /// Adds or replaces an override. Throws ProviderStateException when the provider (or any
    /// member of the family) has been read already.
    void addOverride(Override replacement);

    /// The current value of `provider`, computing it when needed. Rethrows the failure of a plain
    /// provider or notifier build; a future provider's failure is inside its AsyncValue.
    template<typename P>
    typename P::Element::Value read(const P &provider);
    /// The notifier of a notifier provider, to call its methods.
    template<typename P>
    typename P::Element::Notifier &notifier(const P &provider);
    /// Awaits the data of a future provider or async notifier; rethrows its failure.
    template<typename P>
    QCoro::Task<typename P::Element::Data> readFuture(const P &provider);
    /// Calls `listener` with each new value of `provider` until the subscription ends. The
    /// subscription keeps an auto-dispose provider alive.
    template<typename P, typename F>
    [[nodiscard]] Subscription listen(const P &provider, F &&listener);
    /// Like listen, and calls `listener` with the current value at once.
    template<typename P, typename F>
    [[nodiscard]] Subscription watch(const P &provider, F &&listener);
    /// Invalidates a provider, a family member or a whole family: each cached value is torn down
    /// and computed again (with its own argument) when next needed.
    template<typename T>
    void invalidate(const T &target);

private:
    friend class Ref;
    friend class detail::ElementBase;

    using ElementFactory =
        std::function<std::shared_ptr<detail::ElementBase>(const Override *exact, const Override *family)>;

    template<typename P>
    std::shared_ptr<typename P::Element> obtain(const P &provider);
    std::shared_ptr<detail::ElementBase> obtainElement(const detail::ProviderKey &key, const ElementFactory &create);
    void invalidateKey(const detail::ProviderKey &key);
    void invalidateFamily(const detail::Origin *origin);

    void addEdge(detail::ElementBase &from, detail::ElementBase &to, detail::EdgeKind kind,
                 std::function<bool()> selectionChanged = {});
    void releaseEdges(detail::ElementBase &from, std::vector<detail::Edge> edges);
    void notifyDependents(detail::ElementBase &element, detail::ChangeReason reason);
    void ensureFresh(detail::ElementBase &element);
    void rebuild(detail::ElementBase &element);
    void markDirty(detail::ElementBase &element);
    void markCheck(detail::ElementBase &element);
    void teardownBuild(detail::ElementBase &element);
    void disposeElement(detail::ElementBase &element);
    bool inUse(const detail::ElementBase &element) const;
    void scheduleFlush();
    void flush();
    void requireUsable() const;
    static std::vector<std::shared_ptr<detail::ElementBase>> dependentsOf(const detail::ElementBase &element);

    std::map<detail::ProviderKey, std::shared_ptr<detail::ElementBase>> m_elements;
    std::map<detail::ProviderKey, Override> m_overrides;
    std::map<const detail::Origin *, Override> m_familyOverrides;
    std::unique_ptr<QObject> m_flushContext;
    QThread *m_thread;
    quint64 m_nextSequence = 0;
    bool m_flushScheduled = false;
    bool m_tearingDown = false;
};

template<typename P>
std::shared_ptr<typename P::Element> ProviderContainer::obtain(const P &provider)
{
    auto element = obtainElement(provider.key(), [&](const Override *exact, const Override *family) {
        return provider.createElement(*this, exact, family);
    });
    return std::static_pointer_cast<typename P::Element>(element);
}

template<typename P>
typename P::Element::Value ProviderContainer::read(const P &provider)
{
    return obtain(provider)->value();
}

template<typename P>
typename P::Element::Notifier &ProviderContainer::notifier(const P &provider)
{
    return obtain(provider)->notifier();
}

template<typename P>
QCoro::Task<typename P::Element::Data> ProviderContainer::readFuture(const P &provider)
{
    return obtain(provider)->future();
}

template<typename P, typename F>
Subscription ProviderContainer::listen(const P &provider, F &&listener)
{
    using Value = typename P::Element::Value;
    return obtain(provider)->listen(std::function<void(const Value &)>(std::forward<F>(listener)));
}

template<typename P, typename F>
Subscription ProviderContainer::watch(const P &provider, F &&listener)
{
    using Value = typename P::Element::Value;
    std::function<void(const Value &)> callback(std::forward<F>(listener));
    auto element = obtain(provider);
    auto subscription = element->listen(callback);
    callback(element->value());
    return subscription;
}

template<typename T>
void ProviderContainer::invalidate(const T &target)
{
    if constexpr (T::isFamily)
        invalidateFamily(target.origin());
    else
        invalidateKey(target.key());
}

template<typename P>
typename P::Element::Value Ref::watch(const P &provider)
{
    auto owner = requireActive();
    auto element = m_container->obtain(provider);
    if (!m_active)
        throwInactive();
    m_container->addEdge(*owner, *element, detail::EdgeKind::Value);
    return element->value();
}

template<typename P, typename Select>
auto Ref::watch(const P &provider, Select select)
{
    using Value = typename P::Element::Value;
    using Selected = std::decay_t<std::invoke_result_t<Select &, const Value &>>;
    static_assert(std::equality_comparable<Selected>, "a selection must be comparable with ==");

    auto owner = requireActive();
    auto element = m_container->obtain(provider);
    if (!m_active)
        throwInactive();
    auto *source = element.get();
    // The edge remembers the last selection; a failed build counts as a change.
    auto last = std::make_shared<std::optional<Selected>>();
    if (source->current())
        last->emplace(std::invoke(select, *source->current()));
    auto changed = [source, select, last]() mutable {
        if (!source->current()) {
            last->reset();
            return true;
        }
        Selected now = std::invoke(select, *source->current());
        if (*last && **last == now)
            return false;
        *last = std::move(now);
        return true;
    };
    m_container->addEdge(*owner, *element, detail::EdgeKind::Select, std::move(changed));
    if (!*last)
        element->value(); // rethrows the failure
    return Selected(**last);
}

template<typename P>
typename P::Element::Value Ref::read(const P &provider)
{
    requireMounted();
    return m_container->obtain(provider)->value();
}

template<typename P>
typename P::Element::Notifier &Ref::notifier(const P &provider)
{
    requireMounted();
    return m_container->obtain(provider)->notifier();
}

template<typename P>
QCoro::Task<typename P::Element::Data> Ref::watchFuture(const P &provider)
{
    auto owner = requireActive();
    auto element = m_container->obtain(provider);
    if (!m_active)
        throwInactive();
    m_container->addEdge(*owner, *element, detail::EdgeKind::Future);
    return element->future();
}

template<typename P>
QCoro::Task<typename P::Element::Data> Ref::readFuture(const P &provider)
{
    requireMounted();
    return m_container->obtain(provider)->future();
}

template<typename P, typename F>
void Ref::listen(const P &provider, F &&listener)
{
    using Value = typename P::Element::Value;
    requireActive();
    auto element = m_container->obtain(provider);
    if (!m_active)
        throwInactive();
    m_subscriptions.push_back(element->listen(std::function<void(const Value &)>(std::forward<F>(listener))));
}

template<typename T>
void Ref::invalidate(const T &target)
{
    requireMounted();
    m_container->invalidate(target);
}

} // namespace orvane
