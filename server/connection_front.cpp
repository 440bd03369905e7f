/*
 * Accepts client connections and waits on them in one epoll loop until a request head is complete,
 * then lets a pool worker serve that request. run() owns the loop and, on its thread, m_entries
 * and the per-address counts; a connection leaves m_entries in dispatch(), belongs to one worker
 * during serve(), and returns through handBack() and the mutex-guarded m_returned. The m_wake
 * eventfd tells the loop to collect returned connections or to stop. bind() has to succeed before
 * run(), and stop() ends the loop. Refused connections may linger briefly so that the client can
 * read the answer.
 */
#include "connection_front.h"

#include "connection_stream.h"
#include "service_error.h"
#include "service_log.h"
#include "tls_context.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orvane::server {

namespace {

constexpr int kMaxEvents = 256;
constexpr auto kTick = std::chrono::milliseconds(100);
constexpr std::size_t kHeadReadBytes = 4096;
constexpr int kAcceptBatch = 128;
/// A refused connection is read and dropped for a while before it is closed: closing a socket
/// with unread input resets it, and the client might then never see the refusal.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 64 * 1024;
constexpr std::size_t kMaxClosing = 1024;
/// How long accepting pauses when the process is out of file descriptors.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
constexpr auto kReportEvery = std::chrono::minutes(1);
/// Bodies larger than this get no more time than this.
constexpr uint64_t kLargestTimedBody = uint64_t(1) << 40;

const char *reasonFor(int status)
{
    switch (status) {
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Service Unavailable";
    }
}

/// A whole refusal, written by the front itself since no handler runs for it.
std::string refusalText(int status, const char *code)
{
    // The code is put into the JSON without escaping, so callers pass plain tokens. For
    // too_many_connections the body is 10 + 20 + 2 = 32 bytes, and that is the Content-Length.
    const std::string body = std::string("{\"error\":\"") + code + "\"}";
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonFor(status)
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

std::pair<std::string, int> peerOf(const sockaddr_storage &address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        return {text, ntohs(v4.sin_port)};
    }
    if (address.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(address);
        // An IPv4 client of a dual-stack socket counts under its IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr))
            ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        return {text, ntohs(v6.sin6_port)};
    }
    return {"unknown", 0};
}

void signal(int eventFd)
{
    const uint64_t one = 1;
    // A full counter (never reached) or EAGAIN still leaves the descriptor readable.
    [[maybe_unused]] const ssize_t written = ::write(eventFd, &one, sizeof one);
}

} // namespace

ConnectionFront::ConnectionFront(RequestProcessor &processor, FrontLimits limits, const TlsContext *tls,
                                 BodyLimit bodyLimit)
    : m_processor(processor)
    , m_limits(limits)
    , m_tls(tls)
    , m_bodyLimit(std::move(bodyLimit))
    , m_epoll(::epoll_create1(EPOLL_CLOEXEC))
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_stopped(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_epoll.get() < 0 || m_wake.get() < 0 || m_stopped.get() < 0)
        throw StartupError("cannot set up connection handling");
}

ConnectionFront::~ConnectionFront()
{
    if (m_pool)
        m_pool->shutdown();
}

int ConnectionFront::bind(const std::string &host, int port)
{
    // An empty host becomes a null node, which with AI_PASSIVE means the wildcard address. The
    // first address that can be both bound and listened on wins; the others are not tried.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    std::string where = host;
    if (port != 0)
        where.append(":").append(std::to_string(port));
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        throw StartupError("cannot listen on " + where);
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    for (const addrinfo *candidate = found; candidate; candidate = candidate->ai_next) {
        const int type = candidate->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC;
        FileHandle socket(::socket(candidate->ai_family, type, candidate->ai_protocol));
        if (socket.get() < 0)
            continue;
        const int one = 1;
        ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(socket.get(), candidate->ai_addr, candidate->ai_addrlen) == 0
            && ::listen(socket.get(), SOMAXCONN) == 0) {
            m_listen = std::move(socket);
            break;
        }
    }
    if (m_listen.get() < 0)
        throw StartupError("cannot listen on " + where);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(m_listen.get(), reinterpret_cast<sockaddr *>(&bound), &length) != 0)
        throw StartupError("cannot listen on " + where);
    return peerOf(bound).second;
}

bool ConnectionFront::run()
{
    if (m_listen.get() < 0)
        return false;
    if (m_stopRequested)
        return true;
    for (const int fd : {m_listen.get(), m_wake.get()}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd, &event) != 0)
            return false;
    }
    m_pool = std::make_unique<httplib::ThreadPool>(m_limits.workers);
    m_processor.setServing(m_listen.get());
    m_running = true;
    bool failed = false;
    auto lastTick = Clock::now();
    std::array<epoll_event, kMaxEvents> events;
    while (!m_stopRequested) {
        const int count = ::epoll_wait(m_epoll.get(), events.data(), kMaxEvents, static_cast<int>(kTick.count()));
        if (count < 0 && errno != EINTR) {
            logLine(std::string("service.failed epoll: ") + std::strerror(errno));
            failed = true;
            break;
        }
        for (int i = 0; i < count; ++i) {
            const int fd = events[static_cast<std::size_t>(i)].data.fd;
            if (fd == m_listen.get()) {
                acceptConnections();
            } else if (fd == m_wake.get()) {
                // The counter is reset before the queue is taken. A worker that hands back in
                // between signals again, so its connection is found on the next round at the
                // latest.
                uint64_t ignored = 0;
                [[maybe_unused]] const ssize_t read = ::read(m_wake.get(), &ignored, sizeof ignored);
                takeReturned();
            } else {
                onEvent(fd);
            }
        }
        if (Clock::now() - lastTick >= kTick) {
            lastTick = Clock::now();
            expireDeadlines();
        }
    }

    m_running = false;
    m_processor.setServing(-1);
    ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, m_listen.get(), nullptr);
    m_listen.reset();
    std::vector<int> open;
    for (const auto &[fd, entry] : m_entries)
        open.push_back(fd);
    for (const int fd : open)
        closeEntry(fd);
    // Workers finish the requests they hold; their connections come back and are closed.
    m_pool->shutdown();
    m_pool.reset();
    takeReturned();
    return !failed;
}

void ConnectionFront::stop()
{
    // The flag goes first, so that the loop woken through m_wake already sees it. m_stopped is the
    // descriptor serve() passes to each ConnectionStream.
    m_stopRequested = true;
    signal(m_stopped.get());
    signal(m_wake.get());
}

void ConnectionFront::acceptConnections()
{
    // The batch limit gives connections already open their turn during a rush. Epoll is
    // level-triggered here, so whatever remains in the backlog is reported again by the next wait.
    for (int i = 0; i < kAcceptBatch; ++i) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd
            = ::accept4(m_listen.get(), reinterpret_cast<sockaddr *>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseAccepting();
            return;
        }
        auto [text, port] = peerOf(address);
        admit(FileHandle(fd), std::move(text), port);
    }
}

void ConnectionFront::pauseAccepting()
{
    // The listening socket stays readable while nothing can be accepted; stop watching it for a moment.
    ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, m_listen.get(), nullptr);
    m_acceptPaused = true;
    m_acceptPausedUntil = Clock::now() + kAcceptPause;
}

void ConnectionFront::admit(FileHandle socket, std::string address, int port)
{
    const int one = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const auto now = Clock::now();
    // With a limit of 2, an address holding 2 connections has its third refused; a limit of 0
    // turns the check off. Connections now with a worker still count.
    const auto held = m_perAddress.find(address);
    if (m_limits.maxConnectionsPerAddress > 0 && held != m_perAddress.end()
        && held->second >= m_limits.maxConnectionsPerAddress) {
        ++m_refusedConnections;
        // Over TLS a refusal would cost a handshake: the connection is only closed.
        if (m_tls || m_closing >= kMaxClosing)
            return;
        Entry entry;
        entry.connection = std::make_shared<Connection>(std::move(socket), std::move(address), port, nullptr);
        entry.deadline = now + m_limits.headDeadline;
        const int fd = entry.connection->fd();
        watch(fd, std::move(entry));
        // watch() drops the entry when epoll rejects it, so it is looked up again before the
        // refusal is written. This connection was never added to m_perAddress.
        if (const auto it = m_entries.find(fd); it != m_entries.end())
            refuse(it->second, 503, "too_many_connections");
        return;
    }
    Entry entry;
    entry.connection
        = std::make_shared<Connection>(std::move(socket), address, port, m_tls ? m_tls->get() : nullptr);
    const int fd = entry.connection->fd();
    if (fd < 0)
        return;
    ++m_perAddress[address];
    entry.counted = true;
    entry.phase = m_tls ? Phase::Handshake : Phase::Head;
    // One deadline covers the TLS handshake and the whole head. Later reads do not extend it, so a
    // client sending one byte at a time gains no time.
    entry.deadline = now + m_limits.headDeadline;
    watch(fd, std::move(entry));
}

// Registers first and stores second, so an entry in m_entries was accepted by epoll. On failure
// the entry is dropped and its address count given back, which callers notice only by looking the
// descriptor up.
void ConnectionFront::watch(int fd, Entry entry)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
        if (entry.counted)
            release(*entry.connection);
        return;
    }
    entry.events = EPOLLIN;
    m_entries.insert_or_assign(fd, std::move(entry));
}

void ConnectionFront::setEvents(Entry &entry, uint32_t events)
{
    if (entry.events == events)
        return;
    epoll_event event{};
    event.events = events;
    event.data.fd = entry.connection->fd();
    ::epoll_ctl(m_epoll.get(), EPOLL_CTL_MOD, entry.connection->fd(), &event);
    entry.events = events;
}

void ConnectionFront::onEvent(int fd)
{
    const auto it = m_entries.find(fd);
    if (it == m_entries.end())
        return;
    Entry &entry = it->second;
    switch (entry.phase) {
    case Phase::Handshake: {
        const IoResult result = entry.connection->handshake();
        // Request bytes may have arrived along with the end of the handshake and now sit inside
        // OpenSSL, where epoll cannot report them, so the head is read at once.
        if (result.status == IoStatus::Done) {
            entry.phase = Phase::Head;
            readHead(fd);
        } else if (result.status == IoStatus::WantRead) {
            setEvents(entry, EPOLLIN);
        } else if (result.status == IoStatus::WantWrite) {
            setEvents(entry, EPOLLOUT);
        } else {
            closeEntry(fd);
        }
        return;
    }
    case Phase::Head:
        readHead(fd);
        return;
    // What a refused client still sends is thrown away, read from the raw socket even under TLS
    // since the plain text is not needed. Full reads of 4096 bytes reach exactly 65536 after 16
    // and continue; the 17th passes the limit and closes the connection. An end of input or an
    // error closes it as well.
    case Phase::Closing: {
        std::array<char, kHeadReadBytes> scratch;
        while (true) {
            const ssize_t n = ::recv(fd, scratch.data(), scratch.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            entry.drained += n > 0 ? static_cast<std::size_t>(n) : 0;
            if (n <= 0 || entry.drained > kLingerBytes) {
                closeEntry(fd);
                return;
            }
        }
    }
    }
}

void ConnectionFront::readHead(int fd)
{
    const auto it = m_entries.find(fd);
    if (it == m_entries.end())
        return;
    Entry &entry = it->second;
    Connection &connection = *entry.connection;
    std::array<char, kHeadReadBytes> buffer;
    // Each round examines buffered input before it reads more, so takeReturned() can start a
    // request already buffered. Reading goes on until the socket would block, because decrypted
    // bytes left in OpenSSL raise no epoll event.
    while (true) {
        // scanned counts from the start of the buffer, so blank lines may be dropped only while it
        // is 0; removing bytes later would shift it.
        if (entry.scanned == 0)
            connection.dropInput(leadingBlankLines(connection.bufferedInput()));
        const std::string_view input = connection.bufferedInput();
        const auto length = headLength(input, entry.scanned);
        // A complete head is measured alone, because a body or a further request may follow it in
        // the buffer. An incomplete one counts with everything buffered: at a limit of 8192, 8192
        // bytes still wait for more and 8193 are refused.
        if ((length && *length > m_limits.headBytes) || (!length && input.size() > m_limits.headBytes)) {
            ++m_refusedHeads;
            refuse(entry, 431, "headers_too_large");
            return;
        }
        if (length) {
            dispatch(fd);
            return;
        }
        entry.scanned = input.size();
        const IoResult result = connection.receive(buffer.data(), buffer.size());
        switch (result.status) {
        case IoStatus::Done:
            connection.appendInput(buffer.data(), result.bytes);
            break;
        case IoStatus::WantRead:
            setEvents(entry, EPOLLIN);
            return;
        case IoStatus::WantWrite:
            setEvents(entry, EPOLLOUT);
            return;
        case IoStatus::Closed:
        case IoStatus::Failed:
            closeEntry(fd);
            return;
        }
    }
}

void ConnectionFront::dispatch(int fd)
{
    // Taking the entry out and ending the epoll watch come before the enqueue, so front and worker
    // never use the connection together. The address count stays as it is until the connection
    // comes back in takeReturned().
    auto node = m_entries.extract(fd);
    ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, fd, nullptr);
    // The job moves its reference into serve(), so that an idle worker never keeps a connection open.
    m_pool->enqueue(
        [this, connection = std::move(node.mapped().connection)]() mutable { serve(std::move(connection)); });
}

void ConnectionFront::serve(std::shared_ptr<Connection> connection)
{
    bool keep = false;
    try {
        const std::string_view input = connection->bufferedInput();
        const RequestHead head = parseRequestHead(input.substr(0, headLength(input).value_or(input.size())));
        uint64_t bodyBytes = 0;
        if (head.contentLength)
            bodyBytes = *head.contentLength;
        else if (head.chunked)
            bodyBytes = m_bodyLimit ? m_bodyLimit(head) : 0;
        // The cap keeps the product below in range: 2^40 * 1000 is about 1.1e15, far under the
        // 64-bit limit. As an example, 10,000,000 bytes at 1,000,000 bytes per second give 10,000
        // ms on top of the base allowance.
        bodyBytes = std::min(bodyBytes, kLargestTimedBody);
        const auto allowance
            = m_limits.bodyBaseAllowance + std::chrono::milliseconds(bodyBytes * 1000 / m_limits.bodyBytesPerSecond);
        ConnectionStream stream(*connection, m_limits.ioTimeout, Clock::now() + allowance, m_stopped.get());
        // The current request is included: with a limit of 100 and 99 served, this one is the
        // last.
        const bool last = m_stopRequested || connection->requestsServed() + 1 >= m_limits.requestsPerConnection;
        bool clientClosing = false;
        const bool answered = m_processor.processOne(stream, last, clientClosing);
        connection->countRequest();
        keep = answered && !clientClosing && !last;
    } catch (const std::exception &error) {
        logLine(std::string("request.failed ") + error.what());
    } catch (...) {
        logLine("request.failed");
    }
    // Stands outside the try block, so the connection returns after a failure too, with keep still
    // false; otherwise its address would never get the place back.
    handBack(std::move(connection), keep);
}

// Runs on a worker. The connection is queued before the signal, so the loop finds it when woken;
// releasing the address count is left to the front thread because m_perAddress has no lock.
void ConnectionFront::handBack(std::shared_ptr<Connection> connection, bool keep)
{
    {
        std::lock_guard lock(m_returnedMutex);
        m_returned.emplace_back(std::move(connection), keep);
    }
    signal(m_wake.get());
}

void ConnectionFront::takeReturned()
{
    std::vector<std::pair<std::shared_ptr<Connection>, bool>> returned;
    {
        std::lock_guard lock(m_returnedMutex);
        returned.swap(m_returned);
    }
    for (auto &[connection, keep] : returned) {
        if (!keep || m_stopRequested) {
            release(*connection);
            continue;
        }
        const int fd = connection->fd();
        Entry entry;
        entry.connection = std::move(connection);
        // Marked as counted without adding to m_perAddress, since the count from admit() was kept
        // while the worker had the connection. The deadline starts anew and also limits how long
        // an idle connection is kept.
        entry.counted = true;
        entry.deadline = Clock::now() + m_limits.headDeadline;
        watch(fd, std::move(entry));
        // The next request may be read already (pipelined, or held inside TLS where epoll cannot see it).
        readHead(fd);
    }
}

// Gives the address its place back first, so lingering refusals do not count against the client,
// and clears the flag so that closeEntry() cannot release twice. The entry may be erased here, so
// callers must not use it afterwards.
void ConnectionFront::refuse(Entry &entry, int status, const char *code)
{
    if (entry.counted) {
        release(*entry.connection);
        entry.counted = false;
    }
    const int fd = entry.connection->fd();
    if (m_closing >= kMaxClosing) {
        closeEntry(fd);
        return;
    }
    // The refusal is small: one write into a socket buffer that holds it whole.
    const std::string text = refusalText(status, code);
    entry.connection->send(text.data(), text.size());
    entry.connection->closeOutput();
    entry.phase = Phase::Closing;
    entry.deadline = Clock::now() + kLingerTime;
    entry.drained = 0;
    ++m_closing;
    setEvents(entry, EPOLLIN);
}

void ConnectionFront::closeEntry(int fd)
{
    const auto it = m_entries.find(fd);
    if (it == m_entries.end())
        return;
    ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, fd, nullptr);
    // A lingering entry was already uncounted in refuse() and holds a place in m_closing instead,
    // so only that number goes down for it.
    if (it->second.phase == Phase::Closing)
        --m_closing;
    else if (it->second.counted)
        release(*it->second.connection);
    m_entries.erase(it);
}

// An address disappears from the map with its last connection, so the map does not grow with every
// client ever seen.
void ConnectionFront::release(const Connection &connection)
{
    const auto it = m_perAddress.find(connection.address());
    if (it != m_perAddress.end() && --it->second <= 0)
        m_perAddress.erase(it);
}

void ConnectionFront::expireDeadlines()
{
    const auto now = Clock::now();
    // The flag is cleared only when epoll takes the listening socket back; otherwise the next tick
    // tries again.
    if (m_acceptPaused && now >= m_acceptPausedUntil && m_listen.get() >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = m_listen.get();
        if (::epoll_ctl(m_epoll.get(), EPOLL_CTL_ADD, m_listen.get(), &event) == 0)
            m_acceptPaused = false;
    }
    std::vector<int> due;
    for (const auto &[fd, entry] : m_entries) {
        if (entry.deadline <= now)
            due.push_back(fd);
    }
    for (const int fd : due) {
        const auto it = m_entries.find(fd);
        if (it == m_entries.end())
            continue;
        Entry &entry = it->second;
        // Only a client that has begun a head gets the 408 answer. A stalled handshake, an idle
        // kept connection and a refusal whose 2 seconds are over are closed without a word.
        if (entry.phase == Phase::Head && !entry.connection->bufferedInput().empty()) {
            ++m_refusedSlowHeads;
            refuse(entry, 408, "request_timeout");
        } else {
            closeEntry(fd);
        }
    }
    // Refusals are counted rather than logged one by one, so that an attack cannot flood the log.
    if (now - m_lastReport >= kReportEvery) {
        if (m_refusedConnections + m_refusedHeads + m_refusedSlowHeads > 0)
            logLine("connections.refused too_many_connections=" + std::to_string(m_refusedConnections)
                    + " headers_too_large=" + std::to_string(m_refusedHeads)
                    + " request_timeout=" + std::to_string(m_refusedSlowHeads));
        m_refusedConnections = m_refusedHeads = m_refusedSlowHeads = 0;
        m_lastReport = now;
    }
}

} // namespace orvane::server
