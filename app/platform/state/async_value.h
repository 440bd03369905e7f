#pragma once

// The value of a future provider or an async notifier: loading, data or error. A reload keeps the
// previous data or error next to the loading flag, so a screen need not blank out while it runs;
// a finished load (data or error) replaces both.

#include "platform/state/provider_exception.h"

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

namespace orvane {

template<typename T>
class AsyncValue
{
public:
    /// Loading, with nothing before it.
    AsyncValue() = default;

    /// Loading, with nothing before it.
    static AsyncValue loading() { return AsyncValue(); }
    /// Finished with `value`.
    static AsyncValue data(T value)
    {
        AsyncValue result;
        result.m_loading = false;
        result.m_value.emplace(std::move(value));
        return result;
    }
    /// Finished with a failure.
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue result;
        result.m_loading = false;
        result.m_error = std::move(error);
        return result;
    }

    /// Loading again, keeping this value's data or error as the previous one.
    AsyncValue asLoading() const
    {
        AsyncValue result = *this;
        result.m_loading = true;
        return result;
    }

    /// True until the current load finishes.
    bool isLoading() const { return m_loading; }
    /// True when there is data: the result, or while reloading the previous result.
    bool hasValue() const { return m_value.has_value(); }
    /// True when the load failed, or while reloading after a failure.
    bool hasError() const { return static_cast<bool>(m_error); }

    /// The data; throws ProviderStateException when there is none.
    const T &value() const
    {
        if (!m_value)
            throw ProviderStateException(QStringLiteral("The value has not loaded."));
        return *m_value;
    }
    /// The failure, or null.
    std::exception_ptr error() const { return m_error; }
    /// The data; rethrows the failure when there is one.
    const T &requireValue() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return value();
    }

    friend bool operator==(const AsyncValue &a, const AsyncValue &b)
    {
        if (a.m_loading != b.m_loading || a.m_error != b.m_error || a.hasValue() != b.hasValue())
            return false;
        if (!a.m_value)
            return true;
        if constexpr (std::equality_comparable<T>)
            return *a.m_value == *b.m_value;
        else
            return false;
    }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_loading = true;
};

} // namespace orvane
