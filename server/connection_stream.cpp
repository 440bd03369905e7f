/*
 * Feeds cpp-httplib from a connection that may already hold buffered input, turning non-blocking
 * receives and sends into calls that block for a bounded time. A read hands out buffered bytes
 * first and goes to the socket only once they are used up. When the connection reports that it
 * must wait, read and write sleep in waitFor and then try the same operation again. The connection
 * is held by reference, so it must outlive the stream; unused input stays in it after the stream
 * is gone.
 */
#include "connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace orvane::server {

namespace {
constexpr std::size_t kReadChunkBytes = 16 * 1024;
} // namespace

ConnectionStream::ConnectionStream(Connection &connection, std::chrono::milliseconds ioTimeout,
                                   Clock::time_point readDeadline, int stopFd)
    : m_connection(connection)
    , m_ioTimeout(ioTimeout)
    , m_readDeadline(readDeadline)
    , m_stopFd(stopFd)
{
}

ConnectionStream::Wait ConnectionStream::waitFor(short events, Clock::time_point until) const
{
    // The stop descriptor sits in the second slot and is polled only when the wait includes
    // POLLIN.
    const bool reading = (events & POLLIN) != 0;
    while (true) {
        const auto now = Clock::now();
        if (now >= until)
            return Wait::TimedOut;
        // Rounded up, because 0.4 ms left would otherwise become a poll timeout of 0 and the loop
        // would spin until the deadline. One poll lasts at most 60000 ms, which also keeps the
        // value within int; a longer wait simply goes round again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        std::array<pollfd, 2> fds{pollfd{m_connection.fd(), events, 0}, pollfd{m_stopFd, POLLIN, 0}};
        const int count = ::poll(fds.data(), reading ? 2 : 1, static_cast<int>(std::min<int64_t>(left, 60000)));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return Wait::TimedOut;
        // Checked before the socket, so a stop wins even when input is ready too.
        if (reading && fds[1].revents != 0)
            return Wait::Stopped;
        // An error or hang-up also counts as ready: the next read or write reports it.
        if (fds[0].revents != 0)
            return Wait::Ready;
    }
}

bool ConnectionStream::is_readable() const
{
    // Buffered bytes count as readable without a poll: the socket may stay silent although a whole
    // request is already here.
    if (!m_connection.bufferedInput().empty())
        return true;
    return waitFor(POLLIN, std::min(Clock::now() + m_ioTimeout, m_readDeadline)) == Wait::Ready;
}

bool ConnectionStream::is_writable() const
{
    if (waitFor(POLLOUT, Clock::now() + m_ioTimeout) != Wait::Ready)
        return false;
    // waitFor also answers Ready for an error or hang-up, so a second poll with no timeout looks
    // at the flags themselves and refuses a broken socket.
    pollfd state{m_connection.fd(), POLLOUT, 0};
    return ::poll(&state, 1, 0) == 1 && (state.revents & (POLLERR | POLLHUP)) == 0;
}

ssize_t ConnectionStream::read(char *ptr, size_t size)
{
    if (size == 0)
        return 0;
    if (!m_connection.bufferedInput().empty())
        return static_cast<ssize_t>(m_connection.takeInput(ptr, size));
    // Read a chunk ahead: cpp-httplib reads a head one byte at a time. What this request does not
    // use stays buffered for the next request on the connection.
    std::array<char, kReadChunkBytes> chunk;
    // Leaves the loop with a positive count, 0 when the peer closed, or -1 on failure, timeout or
    // stop, as cpp-httplib expects.
    while (true) {
        const IoResult result = m_connection.receive(chunk.data(), chunk.size());
        switch (result.status) {
        case IoStatus::Done:
            m_connection.appendInput(chunk.data(), result.bytes);
            return static_cast<ssize_t>(m_connection.takeInput(ptr, size));
        case IoStatus::WantRead:
        case IoStatus::WantWrite: {
            // A receive can need the socket to be writable, as TLS does, so the direction to wait
            // for comes from the result and not from the call.
            const short events = result.status == IoStatus::WantRead ? POLLIN : POLLOUT;
            if (waitFor(events, std::min(Clock::now() + m_ioTimeout, m_readDeadline)) != Wait::Ready)
                return -1;
            break;
        }
        case IoStatus::Closed:
            return 0;
        case IoStatus::Failed:
            return -1;
        }
    }
}

ssize_t ConnectionStream::write(const char *ptr, size_t size)
{
    if (size == 0)
        return 0;
    while (true) {
        const IoResult result = m_connection.send(ptr, size);
        switch (result.status) {
        case IoStatus::Done:
            // This may be less than size; the caller continues from the count returned.
            return static_cast<ssize_t>(result.bytes);
        case IoStatus::WantRead:
        case IoStatus::WantWrite: {
            const short events = result.status == IoStatus::WantRead ? POLLIN : POLLOUT;
            // Writes are not cut short by a stop: an answer under way is finished.
            if (waitFor(events, Clock::now() + m_ioTimeout) != Wait::Ready)
                return -1;
            break;
        }
        case IoStatus::Closed:
        case IoStatus::Failed:
            return -1;
        }
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    ip = m_connection.address();
    port = m_connection.port();
}

void ConnectionStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    // sockaddr_storage has room for either address family; the family found decides how it is
    // read. If getsockname fails, ip and port keep the caller's values.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_connection.fd(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    ip = text;
}

socket_t ConnectionStream::socket() const
{
    return m_connection.fd();
}

} // namespace orvane::server
