#pragma once

// Internal to the state container: an element that caches one value of type V (or the failure
// of the build that should have made it), and the element of a plain Provider<T>.

#include "platform/state/broadcast.h"
#include "platform/state/provider_element.h"
#include "platform/state/provider_exception.h"

#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace orvane::detail {

template<typename V>
class ValueElement : public ElementBase
{
public:
    using Value = V;
    using ElementBase::ElementBase;

    /// A copy of the value; rethrows the failure of the build that should have made it.
    V value() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throw ProviderStateException(name() + QStringLiteral(" has no value yet."));
        return *m_value;
    }
    /// The stored value, or nothing after a failed build.
    const std::optional<V> &current() const { return m_value; }

    /// Calls `listener` with each new value. Failed builds are not reported to listeners; a read
    /// rethrows them.
    Subscription listen(std::function<void(const V &)> listener)
    {
        auto inner = std::make_shared<Subscription>(m_listeners.listen(std::move(listener)));
        std::weak_ptr<ElementBase> weak = weak_from_this();
        return Subscription([inner, weak] {
            inner->cancel();
            if (auto element = weak.lock())
                static_cast<ValueElement &>(*element).usageDropped();
        });
    }
    bool hasListeners() const override { return m_listeners.listenerCount() > 0; }

protected:
    /// Replaces the value. While building, the change is published once the build is over.
    void store(V next, ChangeReason reason)
    {
        if (isBuilding()) {
            takeSnapshot();
            m_value = std::move(next);
            m_error = nullptr;
            return;
        }
        auto previous = std::exchange(m_value, std::move(next));
        auto previousError = std::exchange(m_error, nullptr);
        publish(previous, previousError, reason);
    }
    /// Replaces the value with a failure.
    void storeError(std::exception_ptr error, ChangeReason reason)
    {
        if (isBuilding()) {
            takeSnapshot();
            m_value.reset();
            m_error = std::move(error);
            return;
        }
        auto previous = std::exchange(m_value, std::nullopt);
        auto previousError = std::exchange(m_error, std::move(error));
        publish(previous, previousError, reason);
    }

    void afterBuild() override
    {
        if (!m_snapshotTaken)
            return;
        m_snapshotTaken = false;
        auto previous = std::exchange(m_snapshotValue, std::nullopt);
        auto previousError = std::exchange(m_snapshotError, nullptr);
        publish(previous, previousError, ChangeReason::Rebuilt);
    }

private:
    static bool same(const V &a, const V &b)
    {
        if constexpr (std::equality_comparable<V>)
            return a == b;
        else
            return false;
    }

    void takeSnapshot()
    {
        if (m_snapshotTaken)
            return;
        m_snapshotTaken = true;
        m_snapshotValue = m_value;
        m_snapshotError = m_error;
    }

    void publish(const std::optional<V> &previous, const std::exception_ptr &previousError, ChangeReason reason)
    {
        if (previousError == m_error && previous.has_value() == m_value.has_value()
            && (!m_value || same(*previous, *m_value)))
            return;
        notifyDependents(reason);
        if (m_value && hasListeners()) {
            // A listener may publish again; the others still get the value they were called for.
            const V next = *m_value;
            m_listeners.emit(next);
        }
    }

    std::optional<V> m_value;
    std::exception_ptr m_error;
    bool m_snapshotTaken = false;
    std::optional<V> m_snapshotValue;
    std::exception_ptr m_snapshotError;
    Broadcast<V> m_listeners;
};

template<typename T>
class ProviderElement final : public ValueElement<T>
{
public:
    using Body = std::function<T(Ref &)>;

    ProviderElement(ElementInit init, std::shared_ptr<const Body> body)
        : ValueElement<T>(std::move(init))
        , m_body(std::move(body))
    {
    }

protected:
    void build(Ref &ref) override
    {
        try {
            this->store((*m_body)(ref), ChangeReason::Rebuilt);
        } catch (...) {
            this->storeError(std::current_exception(), ChangeReason::Rebuilt);
        }
    }

private:
    std::shared_ptr<const Body> m_body;
};

} // namespace orvane::detail
