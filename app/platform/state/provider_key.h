#pragma once

// How the container tells providers apart. A definition object owns an Origin, and copies of the
// definition share it, so the Origin's address is the provider's identity. A family member adds
// its argument; members of one family are ordered by their arguments.

#include <QDebug>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace orvane {

/// Whether a provider keeps its value for the container's life or drops it once nothing watches
/// or listens to it.
enum class Disposal {
    KeepAlive,
    AutoDispose,
};

/// What a family can be keyed by: copyable values with a strict order (QString, qint64, ...).
template<typename A>
concept ProviderArgument = std::copy_constructible<A> && requires(const A &a, const A &b) {
    { a < b } -> std::convertible_to<bool>;
};

namespace detail {

struct Origin {
    QString name;
    Disposal disposal = Disposal::KeepAlive;
};

class ArgBase
{
public:
    virtual ~ArgBase() = default;
    /// Orders two arguments of the same family (so of the same type).
    virtual bool less(const ArgBase &other) const = 0;
    /// The argument as shown in a debug name.
    virtual QString text() const = 0;
};

template<ProviderArgument A>
class Arg final : public ArgBase
{
public:
    explicit Arg(A value)
        : m_value(std::move(value))
    {
    }
    const A &value() const { return m_value; }
    bool less(const ArgBase &other) const override
    {
        return m_value < static_cast<const Arg &>(other).m_value;
    }
    QString text() const override
    {
        if constexpr (std::is_convertible_v<A, QString>) {
            return QString(m_value);
        } else if constexpr (std::is_arithmetic_v<A>) {
            return QString::number(m_value);
        } else if constexpr (requires(QDebug d, const A &a) { d << a; }) {
            QString out;
            QDebug(&out).noquote().nospace() << m_value;
            return out;
        } else {
            return QStringLiteral("…");
        }
    }

private:
    A m_value;
};

struct ProviderKey {
    const Origin *origin = nullptr;
    std::shared_ptr<const ArgBase> arg;

    friend bool operator<(const ProviderKey &a, const ProviderKey &b)
    {
        if (a.origin != b.origin)
            return std::less<const Origin *>()(a.origin, b.origin);
        if (!a.arg || !b.arg)
            return !a.arg && b.arg;
        return a.arg->less(*b.arg);
    }
};

} // namespace detail
} // namespace orvane
