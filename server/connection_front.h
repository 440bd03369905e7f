#pragma once

#include "connection.h"
#include "file_handle.h"
#include "request_head.h"
#include "request_processor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvane::server {

class TlsContext;

/// The limits under which the front accepts connections and reads requests.
struct FrontLimits {
    int maxConnectionsPerAddress = 64; ///< open connections of one client address; 0: no cap
    /// Threads that run handlers: twice the default cap, since a body that comes slowly (within
    /// its allowance) or an answer read slowly holds its worker, and one address must not hold all.
    std::size_t workers = 128;
    std::chrono::milliseconds headDeadline{10000}; ///< to send a whole request head (and the TLS handshake)
    std::size_t headBytes = 16 * 1024; ///< request line and headers together
    std::chrono::milliseconds ioTimeout{5000}; ///< longest wait for one read or write of a request
    std::chrono::milliseconds bodyBaseAllowance{10000}; ///< time for any body, plus the time its size takes
    std::size_t bodyBytesPerSecond = 32 * 1024; ///< slowest body rate allowed
    int requestsPerConnection = 100;
};

/// The largest body a request may have, by its head; used for a chunked body's time allowance.
using BodyLimit = std::function<std::size_t(const RequestHead &head)>;

/// Accepts connections and reads each request head on one thread with non-blocking sockets, and
/// gives a request to a worker only once its head is complete. So a client that sends slowly, or
/// sends nothing, holds a socket but never a worker:
/// - each client address may hold `maxConnectionsPerAddress` connections; a further one is
///   answered 503 "too_many_connections" (plain HTTP) or closed (TLS) without being read;
/// - a head (with the TLS handshake) must arrive within `headDeadline` of the connection or of the
///   previous answer on it: a partial one is answered 408 "request_timeout", an idle connection
///   is closed;
/// - a head longer than `headBytes` is answered 431 "headers_too_large";
/// - a body must arrive within `bodyBaseAllowance` plus its size at `bodyBytesPerSecond`.
/// Between requests a kept-alive connection returns to the front.
///
///     ConnectionFront front(processor, limits, tls, bodyLimit);
///     const int port = front.bind("127.0.0.1", 0);
///     front.run(); // until another thread calls front.stop()
class ConnectionFront
{
public:
    ConnectionFront(RequestProcessor &processor, FrontLimits limits, const TlsContext *tls, BodyLimit bodyLimit);
    ~ConnectionFront();
    ConnectionFront(const ConnectionFront &) = delete;
    ConnectionFront &operator=(const ConnectionFront &) = delete;

    /// Binds the listening socket; answers its port. StartupError when the address cannot be used.
    int bind(const std::string &host, int port);
    /// Serves until stop(); false when serving failed.
    bool run();
    /// Whether run() is accepting connections.
    bool isRunning() const { return m_running; }
    /// Stops accepting (from any thread); run() returns once the requests in progress are answered.
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    enum class Phase { Handshake, Head, Closing };
    struct Entry {
        std::shared_ptr<Connection> connection;
        Phase phase = Phase::Head;
        Clock::time_point deadline;
        std::size_t scanned = 0; ///< bytes of the buffered head searched for its end
        uint32_t events = 0; ///< what epoll watches for
        std::size_t drained = 0; ///< bytes dropped while closing
        bool counted = false; ///< whether it holds one of its address's connections
    };

    void acceptConnections();
    void admit(FileHandle socket, std::string address, int port);
    void watch(int fd, Entry entry);
    void setEvents(Entry &entry, uint32_t events);
    void onEvent(int fd);
    void readHead(int fd);
    void dispatch(int fd);
    void serve(std::shared_ptr<Connection> connection);
    void handBack(std::shared_ptr<Connection> connection, bool keep);
    void takeReturned();
    void refuse(Entry &entry, int status, const char *code);
    void closeEntry(int fd);
    void release(const Connection &connection);
    void expireDeadlines();
    void pauseAccepting();

    RequestProcessor &m_processor;
    FrontLimits m_limits;
    const TlsContext *m_tls;
    BodyLimit m_bodyLimit;

    FileHandle m_listen;
    FileHandle m_epoll;
    FileHandle m_wake; ///< eventfd: a worker handed a connection back, or stop() was called
    FileHandle m_stopped; ///< eventfd: readable once stop() was called; ends waits for request bodies
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    bool m_acceptPaused = false;
    Clock::time_point m_acceptPausedUntil;

    std::unordered_map<int, Entry> m_entries; ///< connections the front waits on
    std::unordered_map<std::string, int> m_perAddress; ///< open connections (front and workers) per address
    std::size_t m_closing = 0; ///< entries in the Closing phase
    uint64_t m_refusedConnections = 0;
    uint64_t m_refusedHeads = 0;
    uint64_t m_refusedSlowHeads = 0;
    Clock::time_point m_lastReport = Clock::now();

    std::mutex m_returnedMutex;
    std::vector<std::pair<std::shared_ptr<Connection>, bool>> m_returned;
    std::unique_ptr<httplib::ThreadPool> m_pool;
};

} // namespace orvane::server
