#pragma once

// Provider definitions: global objects that say how to compute one value (or, for a family, one
// value per argument). They hold no state; each ProviderContainer keeps its own state keyed by
// the definition's identity, which copies of a definition share.
//
//   Provider<T>              T computed by a function of Ref
//   FutureProvider<T>        AsyncValue<T> computed by a QCoro::Task<T>
//   NotifierProvider<N>      the state of a Notifier<T> subclass N
//   AsyncNotifierProvider<N> the AsyncValue<T> state of an AsyncNotifier<T> subclass N
//   ...Family<…, A>          one of the above per argument of type A: family(arg)

#include "platform/state/async_element.h"
#include "platform/state/notifier_element.h"
#include "platform/state/provider_override.h"
#include "platform/state/value_element.h"

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

namespace orvane {

namespace detail {

template<typename Body>
using MemberBodyMaker = std::function<std::shared_ptr<const Body>(const std::shared_ptr<const ArgBase> &)>;

/// Marks the constructor a family uses to make its members.
struct MemberTag {
};

template<typename E>
class Definition
{
public:
    using Element = E;
    using Body = typename E::Body;
    static constexpr bool isFamily = false;

    /// The debug name; a family member adds its argument in parentheses.
    QString name() const
    {
        return m_arg ? m_origin->name + u'(' + m_arg->text() + u')' : m_origin->name;
    }

protected:
    Definition(QString name, Body body, Disposal disposal)
        : m_origin(std::make_shared<const Origin>(Origin{std::move(name), disposal}))
        , m_body(std::make_shared<const Body>(std::move(body)))
    {
    }
    Definition(std::shared_ptr<const Origin> origin, std::shared_ptr<const ArgBase> arg,
               std::shared_ptr<const Body> body)
        : m_origin(std::move(origin))
        , m_arg(std::move(arg))
        , m_body(std::move(body))
    {
    }

    Override overrideBody(Body body) const
    {
        return Override(key(), false, std::make_shared<const Body>(std::move(body)));
    }

private:
    friend class orvane::ProviderContainer;

    ProviderKey key() const { return ProviderKey{m_origin.get(), m_arg}; }

    std::shared_ptr<ElementBase> createElement(ProviderContainer &container, const Override *exact,
                                               const Override *family) const
    {
        std::shared_ptr<const Body> body = m_body;
        if (exact)
            body = std::static_pointer_cast<const Body>(exact->payload());
        else if (family)
            body = (*std::static_pointer_cast<const MemberBodyMaker<Body>>(family->payload()))(m_arg);
        return std::make_shared<E>(ElementInit{&container, key(), name(), m_origin->disposal}, std::move(body));
    }

    std::shared_ptr<const Origin> m_origin;
    std::shared_ptr<const ArgBase> m_arg;
    std::shared_ptr<const Body> m_body;
};

/// Binds a family body `(Ref &, const A &)` to one argument.
struct BindToRef {
    template<typename Body, typename FamilyBody, typename A>
    static std::shared_ptr<const Body> bind(std::shared_ptr<const FamilyBody> body, std::shared_ptr<const Arg<A>> arg)
    {
        return std::make_shared<const Body>([body, arg](Ref &ref) { return (*body)(ref, arg->value()); });
    }
};

/// Binds a family notifier factory `(const A &)` to one argument.
struct BindToFactory {
    template<typename Body, typename FamilyBody, typename A>
    static std::shared_ptr<const Body> bind(std::shared_ptr<const FamilyBody> body, std::shared_ptr<const Arg<A>> arg)
    {
        return std::make_shared<const Body>([body, arg] { return (*body)(arg->value()); });
    }
};

template<typename Member, ProviderArgument A, typename FamilyBody, typename Binder>
class Family
{
public:
    static constexpr bool isFamily = true;

    /// The member for `arg`.
    Member operator()(A arg) const
    {
        auto key = std::make_shared<const Arg<A>>(std::move(arg));
        return Member(MemberTag(), m_origin, key,
                      Binder::template bind<typename Member::Body>(m_body, key));
    }
    QString name() const { return m_origin->name; }

protected:
    Family(QString name, FamilyBody body, Disposal disposal)
        : m_origin(std::make_shared<const Origin>(Origin{std::move(name), disposal}))
        , m_body(std::make_shared<const FamilyBody>(std::move(body)))
    {
    }

    Override overrideFamily(FamilyBody body) const
    {
        using MemberBody = typename Member::Body;
        MemberBodyMaker<MemberBody> maker = [body = std::make_shared<const FamilyBody>(std::move(body))](
                                                const std::shared_ptr<const ArgBase> &arg) {
            return Binder::template bind<MemberBody>(body, std::static_pointer_cast<const Arg<A>>(arg));
        };
        return Override(ProviderKey{m_origin.get(), nullptr}, true,
                        std::make_shared<const MemberBodyMaker<MemberBody>>(std::move(maker)));
    }

private:
    friend class orvane::ProviderContainer;

    const Origin *origin() const { return m_origin.get(); }

    std::shared_ptr<const Origin> m_origin;
    std::shared_ptr<const FamilyBody> m_body;
};

} // namespace detail

template<typename T>
class Provider : public detail::Definition<detail::ProviderElement<T>>
{
    using Base = detail::Definition<detail::ProviderElement<T>>;

public:
    using typename Base::Body;

    /// A provider whose value `body` computes; `name` shows in errors and logs.
    Provider(QString name, Body body, Disposal disposal = Disposal::KeepAlive)
        : Base(std::move(name), std::move(body), disposal)
    {
    }
    /// Used by ProviderFamily to make its members.
    Provider(detail::MemberTag, std::shared_ptr<const detail::Origin> origin,
             std::shared_ptr<const detail::ArgBase> arg, std::shared_ptr<const Body> body)
        : Base(std::move(origin), std::move(arg), std::move(body))
    {
    }

    /// In a container given this override, the value is `value`.
    Override overrideWithValue(T value) const
    {
        return this->overrideBody([value = std::move(value)](Ref &) { return value; });
    }
    /// In a container given this override, `body` computes the value.
    Override overrideWith(Body body) const { return this->overrideBody(std::move(body)); }
};

template<typename T>
class FutureProvider : public detail::Definition<detail::FutureProviderElement<T>>
{
    using Base = detail::Definition<detail::FutureProviderElement<T>>;

public:
    using typename Base::Body;

    /// A provider whose value `body` loads; `name` shows in errors and logs.
    FutureProvider(QString name, Body body, Disposal disposal = Disposal::KeepAlive)
        : Base(std::move(name), std::move(body), disposal)
    {
    }
    /// Used by FutureProviderFamily to make its members.
    FutureProvider(detail::MemberTag, std::shared_ptr<const detail::Origin> origin,
                   std::shared_ptr<const detail::ArgBase> arg, std::shared_ptr<const Body> body)
        : Base(std::move(origin), std::move(arg), std::move(body))
    {
    }

    /// In a container given this override, the value is data `value` from the first read on.
    Override overrideWithValue(T value) const
    {
        return this->overrideBody([value = std::move(value)](Ref &) { return detail::readyTask<T>(value); });
    }
    /// In a container given this override, `body` loads the value.
    Override overrideWith(Body body) const { return this->overrideBody(std::move(body)); }
};

template<typename N>
class NotifierProvider : public detail::Definition<detail::NotifierElement<N>>
{
    using Base = detail::Definition<detail::NotifierElement<N>>;

public:
    using Factory = typename Base::Body;

    /// The notifier is default-constructed.
    explicit NotifierProvider(QString name, Disposal disposal = Disposal::KeepAlive)
        requires std::default_initializable<N>
        : Base(std::move(name), [] { return std::make_shared<N>(); }, disposal)
    {
    }
    /// The notifier is made by `factory` (for notifiers that take collaborators).
    NotifierProvider(QString name, Factory factory, Disposal disposal = Disposal::KeepAlive)
        : Base(std::move(name), std::move(factory), disposal)
    {
    }
    /// Used by NotifierProviderFamily to make its members.
    NotifierProvider(detail::MemberTag, std::shared_ptr<const detail::Origin> origin,
                     std::shared_ptr<const detail::ArgBase> arg, std::shared_ptr<const Factory> factory)
        : Base(std::move(origin), std::move(arg), std::move(factory))
    {
    }

    /// In a container given this override, `factory` makes the notifier (for example one
    /// constructed with a start-up value, or a test double).
    Override overrideWith(Factory factory) const { return this->overrideBody(std::move(factory)); }
};

template<typename N>
class AsyncNotifierProvider : public detail::Definition<detail::AsyncNotifierElement<N>>
{
    using Base = detail::Definition<detail::AsyncNotifierElement<N>>;

public:
    using Factory = typename Base::Body;

    /// The notifier is default-constructed.
    explicit AsyncNotifierProvider(QString name, Disposal disposal = Disposal::KeepAlive)
        requires std::default_initializable<N>
        : Base(std::move(name), [] { return std::make_shared<N>(); }, disposal)
    {
    }
    /// The notifier is made by `factory` (for notifiers that take collaborators).
    AsyncNotifierProvider(QString name, Factory factory, Disposal disposal = Disposal::KeepAlive)
        : Base(std::move(name), std::move(factory), disposal)
    {
    }
    /// Used by AsyncNotifierProviderFamily to make its members.
    AsyncNotifierProvider(detail::MemberTag, std::shared_ptr<const detail::Origin> origin,
                          std::shared_ptr<const detail::ArgBase> arg, std::shared_ptr<const Factory> factory)
        : Base(std::move(origin), std::move(arg), std::move(factory))
    {
    }

    /// In a container given this override, `factory` makes the notifier.
    Override overrideWith(Factory factory) const { return this->overrideBody(std::move(factory)); }
};

template<typename T, ProviderArgument A>
class ProviderFamily
    : public detail::Family<Provider<T>, A, std::function<T(Ref &, const A &)>, detail::BindToRef>
{
    using Base = detail::Family<Provider<T>, A, std::function<T(Ref &, const A &)>, detail::BindToRef>;

public:
    using Body = std::function<T(Ref &, const A &)>;

    /// A family whose member for an argument computes `body(ref, argument)`.
    ProviderFamily(QString name, Body body, Disposal disposal = Disposal::KeepAlive)
        : Base(std::move(name), std::move(body), disposal)
    {
    }
    /// In a container given this override, `body` computes every member's value (a member's own
    /// override still wins).
    Override overrideWith(Body body) const { return this->overrideFamily(std::move(body)); }
};

template<typename T, ProviderArgument A>
class FutureProviderFamily
    : public detail::Family<FutureProvider<T>, A, std::function<QCoro::Task<T>(Ref &, const A &)>, detail::BindToRef>
{
    using Base =
        detail::Family<FutureProvider<T>, A, std::function<QCoro::Task<T>(Ref &, const A &)>, detail::BindToRef>;

public:
    using Body = std::function<QCoro::Task<T>(Ref &, const A &)>;

    /// A family whose member for an argument loads `body(ref, argument)`.
    FutureProviderFamily(QString name, Body body, Disposal disposal = Disposal::KeepAlive)
        : Base(std::move(name), std::move(body), disposal)
    {
    }
    /// In a container given this override, `body` loads every member's value (a member's own
    /// override still wins).
    Override overrideWith(Body body) const { return this->overrideFamily(std::move(body)); }
};

template<typename N, ProviderArgument A>
class NotifierProviderFamily
    : public detail::Family<NotifierProvider<N>, A, std::function<std::shared_ptr<N>(const A &)>, detail::BindToFactory>
{
    using Base =
        detail::Family<NotifierProvider<N>, A, std::function<std::shared_ptr<N>(const A &)>, detail::BindToFactory>;

public:
    using Factory = std::function<std::shared_ptr<N>(const A &)>;

    /// A family whose member for an argument holds the notifier `factory(argument)`.
    NotifierProviderFamily(QString name, Factory factory, Disposal disposal = Disposal::KeepAlive)
        : Base(std::move(name), std::move(factory), disposal)
    {
    }
    /// In a container given this override, `factory` makes every member's notifier (a member's
    /// own override still wins).
    Override overrideWith(Factory factory) const { return this->overrideFamily(std::move(factory)); }
};

template<typename N, ProviderArgument A>
class AsyncNotifierProviderFamily
    : public detail::Family<AsyncNotifierProvider<N>, A, std::function<std::shared_ptr<N>(const A &)>,
                            detail::BindToFactory>
{
    using Base = detail::Family<AsyncNotifierProvider<N>, A, std::function<std::shared_ptr<N>(const A &)>,
                                detail::BindToFactory>;

public:
    using Factory = std::function<std::shared_ptr<N>(const A &)>;

    /// A family whose member for an argument holds the notifier `factory(argument)`.
    AsyncNotifierProviderFamily(QString name, Factory factory, Disposal disposal = Disposal::KeepAlive)
        : Base(std::move(name), std::move(factory), disposal)
    {
    }
    /// In a container given this override, `factory` makes every member's notifier (a member's
    /// own override still wins).
    Override overrideWith(Factory factory) const { return this->overrideFamily(std::move(factory)); }
};

} // namespace orvane
