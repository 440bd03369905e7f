/*
 * Keeps the accounts that have a request running in a set behind one mutex.
 */
#include "pro_gate.h"

#include "service_error.h"

namespace orvane::server {

ProGate::ProGate(int maxConcurrent)
    : m_maxConcurrent(maxConcurrent)
{
}

std::shared_ptr<void> ProGate::enter(const std::string &accountId)
{
    std::lock_guard lock(m_mutex);
    if (m_running.count(accountId) != 0)
        throw HttpError(429, "pro_busy");
    if (static_cast<int>(m_running.size()) >= m_maxConcurrent)
        throw HttpError(429, "pro_busy_global");
    m_running.insert(accountId);
    // The pointer is null, yet its deleter still runs when the last copy goes; the gate must
    // outlive its tickets.
    return std::shared_ptr<void>(nullptr, [this, accountId](void *) { leave(accountId); });
}

void ProGate::leave(const std::string &accountId)
{
    std::lock_guard lock(m_mutex);
    m_running.erase(accountId);
}

} // namespace orvane::server
