#include "router/router.h"

namespace orvane {

LocationStackRouter::LocationStackRouter(QString initial)
    : m_stack{std::move(initial)}
{
}

void LocationStackRouter::go(const QString &location, const QVariant &)
{
    m_stack = {location};
}

void LocationStackRouter::push(const QString &location, const QVariant &)
{
    m_stack.append(location);
}

void LocationStackRouter::replace(const QString &location, const QVariant &)
{
    m_stack.last() = location;
}

void LocationStackRouter::pop(const QVariant &)
{
    if (canPop())
        m_stack.removeLast();
}

} // namespace orvane
