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

    /// At most `maxAttempts` recorded attempts per key within `window`.
    AttemptLimiter(std::size_t maxAttempts, std::chrono::seconds window);

    /// Whether the key has used up its attempts.
    bool blocked(const std::string &key);
    /// Records one attempt for the key.
    void record(const std::string &key);
    /// Forgets the key's attempts (after a success).
    void clear(const std::string &key);

private:
    void prune(std::deque<Clock::time_point> &times, Clock::time_point now) const;
    void sweep(Clock::time_point now);

    std::size_t m_maxAttempts;
    std::chrono::seconds m_window;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<Clock::time_point>> m_attempts;
    Clock::time_point m_lastSweep;
};

} // namespace orvane::server
