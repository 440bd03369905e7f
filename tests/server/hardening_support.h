#pragma once

#include "service_fixture.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

/// Clients that open a connection each and then send their request head a byte at a time, never
/// finishing it, from one address (another loopback address than the well-behaved clients').
class SlowClients
{
public:
    /// Connects `count` clients from `sourceAddress`; those whose connection failed are left out.
    SlowClients(int port, const std::string &sourceAddress, int count);
    ~SlowClients();
    SlowClients(const SlowClients &) = delete;
    SlowClients &operator=(const SlowClients &) = delete;

    /// Starts sending one more header byte on every connection each `interval`, on a thread of its own.
    void startTrickling(std::chrono::milliseconds interval);
    /// Stops sending.
    void stopTrickling();
    /// How many connected.
    int connected() const { return static_cast<int>(m_fds.size()); }
    /// The answers the connections got, each waited for at most until `deadline` (status 0: none).
    std::vector<HttpAnswer> answers(std::chrono::steady_clock::time_point deadline) const;

private:
    std::vector<int> m_fds;
    std::atomic<bool> m_trickling{false};
    std::thread m_thread;
};

/// The account-service fixture with a way to restart the service under other options.
class AccountServiceHardening : public AccountServiceFixture
{
protected:
    /// Stops the running service and starts it again with the fixture's options plus `extraArgs`.
    void restartWith(const QStringList &extraArgs);
    /// The service's peak resident memory in KiB (VmHWM), 0 when it cannot be read.
    int64_t peakMemoryKiB() const;
};

} // namespace orvane::test
