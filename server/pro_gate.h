#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace orvane::server {

/// Admits cloud-processing requests: one at a time per account and at most a fixed number across
/// the service. A request holds its place until its ticket is dropped.
class ProGate
{
public:
    /// At most `maxConcurrent` requests at once across all accounts.
    explicit ProGate(int maxConcurrent);

    /// A place for the account, or a refusal as HttpError 429 ("pro_busy" when the account already
    /// has a request running, "pro_busy_global" when the service is full).
    std::shared_ptr<void> enter(const std::string &accountId);

private:
    void leave(const std::string &accountId);

    int m_maxConcurrent;
    std::mutex m_mutex;
    std::set<std::string> m_running;
};

} // namespace orvane::server
