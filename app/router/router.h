#pragma once

// Navigation between the app's locations ("/", "/notebook/all", "/note/<id>", "/settings/about"
// …). Code outside the view tree and the view models navigate through `routerProvider`, so
// that tests can record where the app went.
//
//   ref.read(routerProvider)->push(QStringLiteral("/note/") + id);

#include "platform/state/provider_container.h"

#include <QList>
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

/// The history of locations alone. It stands in until the route table exists; the issue that
/// builds the routes replaces it in `routerProvider`.
class LocationStackRouter : public Router
{
public:
    /// Starts at `initial`.
    explicit LocationStackRouter(QString initial = QStringLiteral("/"));

    void go(const QString &location, const QVariant &extra = {}) override;
    void push(const QString &location, const QVariant &extra = {}) override;
    void replace(const QString &location, const QVariant &extra = {}) override;
    void pop(const QVariant &result = {}) override;
    bool canPop() const override { return m_stack.size() > 1; }
    QString location() const override { return m_stack.constLast(); }

    /// The locations from the bottom of the history to the current one.
    QList<QString> stack() const { return m_stack; }

private:
    QList<QString> m_stack;
};

inline const auto routerProvider = Provider<std::shared_ptr<Router>>(
    QStringLiteral("router"), [](Ref &) -> std::shared_ptr<Router> { return std::make_shared<LocationStackRouter>(); });

} // namespace orvane
