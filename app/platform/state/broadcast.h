#pragma once

// A typed broadcast stream: any number of listeners, each called in subscription order on the
// thread that emits. A Subscription ends its listener when it is destroyed or cancelled.
//
//   Broadcast<QStringList> tablesChanged;
//   auto sub = tablesChanged.listen([](const QStringList &tables) { ... });
//   tablesChanged.emit({u"notes"_s});

#include <functional>
#include <map>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orvane {

class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel)
        : m_cancel(std::move(cancel))
    {
    }
    Subscription(Subscription &&other) noexcept
        : m_cancel(std::exchange(other.m_cancel, {}))
    {
    }
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    /// Stops the listener; later calls do nothing.
    void cancel()
    {
        if (auto c = std::exchange(m_cancel, {}))
            c();
    }

private:
    std::function<void()> m_cancel;
};

template<typename T>
class Broadcast
{
public:
    using Listener = std::function<void(const T &)>;

    Broadcast()
        : m_state(std::make_shared<State>())
    {
    }

    /// Adds a listener; it stays until the returned Subscription is cancelled or destroyed.
    [[nodiscard]] Subscription listen(Listener listener)
    {
        const auto id = m_state->nextId++;
        m_state->listeners.emplace(id, std::move(listener));
        std::weak_ptr<State> weak = m_state;
        return Subscription([weak, id] {
            if (auto state = weak.lock())
                state->listeners.erase(id);
        });
    }

    /// Calls every current listener with `value`. Listeners added while emitting wait for the
    /// next event; listeners removed while emitting are not called.
    void emit(const T &value) const
    {
        auto state = m_state;
        std::vector<std::uint64_t> ids;
        ids.reserve(state->listeners.size());
        for (const auto &entry : state->listeners)
            ids.push_back(entry.first);
        for (auto id : ids) {
            auto it = state->listeners.find(id);
            if (it == state->listeners.end())
                continue;
            auto listener = it->second;
            listener(value);
        }
    }

    std::size_t listenerCount() const { return m_state->listeners.size(); }

private:
    struct State {
        std::map<std::uint64_t, Listener> listeners;
        std::uint64_t nextId = 0;
    };
    std::shared_ptr<State> m_state;
};

} // namespace orvane
