/*
 * Limits attempts by keeping, for each key, a queue of the times at which they were recorded and
 * comparing its length with the caller's maximum. Times join at the back and age out at the front,
 * so a queue stays in time order. blocked() only asks and record() only adds, so a caller needs
 * both; each holds the mutex while it calls prune() or sweep(), which don't lock for themselves.
 */
#include "attempt_limiter.h"

namespace orvane::server {

AttemptLimiter::AttemptLimiter(std::chrono::seconds window)
    : m_window(window)
    , m_lastSweep(Clock::now())
{
}

void AttemptLimiter::prune(std::deque<Clock::time_point> &times, Clock::time_point now) const
{
    // With a window of 60 s, an attempt recorded at 0 s still counts at 59 s and is dropped at 60
    // s.
    while (!times.empty() && now - times.front() >= m_window)
        times.pop_front();
}

void AttemptLimiter::sweep(Clock::time_point now)
{
    // Keys whose attempts have all aged out would otherwise pile up for as long as the process runs.
    if (now - m_lastSweep < m_window)
        return;
    m_lastSweep = now;
    for (auto it = m_attempts.begin(); it != m_attempts.end();) {
        prune(it->second, now);
        it = it->second.empty() ? m_attempts.erase(it) : std::next(it);
    }
}

bool AttemptLimiter::blocked(const std::string &key, std::size_t maxAttempts)
{
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    sweep(now);
    const auto it = m_attempts.find(key);
    if (it == m_attempts.end())
        return false;
    prune(it->second, now);
    return it->second.size() >= maxAttempts;
}

void AttemptLimiter::record(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    auto &times = m_attempts[key];
    prune(times, now);
    times.push_back(now);
}

void AttemptLimiter::clear(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    m_attempts.erase(key);
}

} // namespace orvane::server
