#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvane::server {

/// Counts attempts per key in a sliding window and says when a key has had too many.
class AttemptLimiter
{
public:
    using Clock = std::chrono::steady_clock;

    /// Attempts count for `window` after they were recorded.
    explicit AttemptLimiter(std::chrono::seconds window);

    /// Whether the key has had `maxAttempts` attempts within the window.
    bool blocked(const std::string &key, std::size_t maxAttempts);
    /// Records one attempt for the key.
    void record(const std::string &key);
    /// Forgets the key's attempts (after a success).
    void clear(const std::string &key);

private:
    void prune(std::deque<Clock::time_point> &times, Clock::time_point now) const;
    void sweep(Clock::time_point now);

    std::chrono::seconds m_window;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<Clock::time_point>> m_attempts;
    Clock::time_point m_lastSweep;
};

} // namespace orvane::server
