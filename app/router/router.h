#pragma once

// Navigation between the app's locations ("/", "/notebook/all", "/note/<id>", "/settings/about"
// …). Code outside the view tree and the view models navigate through `routerProvider`, so
// that tests can record where the app went.
//
//   ref.read(routerProvider)->push(QStringLiteral("/note/") + id);

#include "platform/state/provider_container.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace orvane {

class Router
{
public:
    virtual ~Router() = default;

    /// Goes to a top-level destination, replacing the whole history.
    virtual void go(const QString &location, const QVariant &extra = {}) = 0;
    /// Pushes a detail page over the current one; `extra` is the route's payload.
    virtual void push(const QString &location, const QVariant &extra = {}) = 0;
    /// Replaces the current page.
    virtual void replace(const QString &location, const QVariant &extra = {}) = 0;
    /// Closes the current page, handing `result` to whoever pushed it.
    virtual void pop(const QVariant &result = {}) = 0;
    /// Whether a page is there to pop.
    virtual bool canPop() const = 0;
    /// The current location.
    virtual QString location() const = 0;
};

namespace detail {
std::shared_ptr<Router> makeAppRouter(Ref &ref);
}

/// The app's router (an AppRouter over the route table), created once on first use.
inline const auto routerProvider =
    Provider<std::shared_ptr<Router>>(QStringLiteral("router"), &detail::makeAppRouter);

} // namespace orvane
