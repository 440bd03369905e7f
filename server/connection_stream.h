#pragma once

#include "connection.h"

#include <httplib.h>

#include <chrono>

namespace orvane::server {

/// cpp-httplib's view of a Connection while a worker serves one request on it: reads come first
/// from the bytes the connection front read ahead (the whole head), then from the socket. Each
/// wait lasts at most `ioTimeout`; reads also end at `readDeadline` (the body's allowance) and as
/// soon as the service stops, so a slow body cannot hold a worker past either.
class ConnectionStream : public httplib::Stream
{
public:
    using Clock = std::chrono::steady_clock;

    ConnectionStream(Connection &connection, std::chrono::milliseconds ioTimeout, Clock::time_point readDeadline,
                     int stopFd);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override;

private:
    enum class Wait { Ready, TimedOut, Stopped };
    /// Waits until the socket has `events` (POLLIN or POLLOUT), `until` passes or (for reads) the service stops.
    Wait waitFor(short events, Clock::time_point until) const;

    Connection &m_connection;
    std::chrono::milliseconds m_ioTimeout;
    Clock::time_point m_readDeadline;
    int m_stopFd;
};

} // namespace orvane::server
