/*
 * Carries one client's bytes over a non-blocking socket, either plain or through an OpenSSL
 * session, and reports each step as an IoResult instead of waiting. A TLS connection goes through
 * handshake() until it answers Done, then receive() and send() move the data, and unsuccessful
 * OpenSSL calls are translated by tlsOutcome(). Bytes received ahead of use are kept separately in
 * m_input, where m_inputOffset marks how far they have been consumed.
 */
#include "connection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace orvane::server {

Connection::Connection(FileHandle socket, std::string address, int port, ssl_ctx_st *tls)
    : m_socket(std::move(socket))
    , m_address(std::move(address))
    , m_port(port)
{
    if (tls) {
        m_ssl = SSL_new(tls);
        if (!m_ssl || SSL_set_fd(m_ssl, m_socket.get()) != 1) {
            SSL_free(m_ssl);
            m_ssl = nullptr;
            ERR_clear_error();
            // Without a session the connection can only fail; close it rather than speak plain HTTP.
            m_socket.reset();
        } else {
            SSL_set_accept_state(m_ssl);
        }
    } else {
        m_handshakeDone = true;
    }
}

Connection::~Connection()
{
    SSL_free(m_ssl);
}

// Must run straight after the unsuccessful OpenSSL call, before which the callers set errno to 0.
// SSL_get_error() reads the thread's error queue, so the queue is cleared only after it; a stale
// entry would spoil the next verdict, perhaps for another connection on this thread.
IoResult Connection::tlsOutcome(int result)
{
    const int error = SSL_get_error(m_ssl, result);
    const int savedErrno = errno;
    ERR_clear_error();
    switch (error) {
    case SSL_ERROR_WANT_READ:
        return {IoStatus::WantRead};
    case SSL_ERROR_WANT_WRITE:
        return {IoStatus::WantWrite};
    case SSL_ERROR_ZERO_RETURN:
        return {IoStatus::Closed};
    case SSL_ERROR_SYSCALL:
        // An end of file without a close_notify: the peer went away.
        return {savedErrno == 0 ? IoStatus::Closed : IoStatus::Failed};
    default:
        return {IoStatus::Failed};
    }
}

IoResult Connection::handshake()
{
    if (m_handshakeDone)
        return {IoStatus::Done};
    // A session that could not be set up leaves m_handshakeDone false and m_ssl null, which ends
    // here.
    if (!m_ssl)
        return {IoStatus::Failed};
    errno = 0;
    const int result = SSL_do_handshake(m_ssl);
    if (result == 1) {
        m_handshakeDone = true;
        return {IoStatus::Done};
    }
    return tlsOutcome(result);
}

IoResult Connection::receive(char *data, std::size_t size)
{
    if (m_socket.get() < 0)
        return {IoStatus::Failed};
    if (m_ssl) {
        errno = 0;
        // OpenSSL takes the length as an int, so a larger size is cut to INT_MAX and the caller
        // gets a partial count.
        const int result = SSL_read(m_ssl, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
        if (result > 0)
            return {IoStatus::Done, static_cast<std::size_t>(result)};
        return tlsOutcome(result);
    }
    while (true) {
        const ssize_t n = ::recv(m_socket.get(), data, size, 0);
        if (n > 0)
            return {IoStatus::Done, static_cast<std::size_t>(n)};
        if (n == 0)
            return {IoStatus::Closed};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {IoStatus::WantRead};
        return {IoStatus::Failed};
    }
}

IoResult Connection::send(const char *data, std::size_t size)
{
    if (m_socket.get() < 0)
        return {IoStatus::Failed};
    if (m_ssl) {
        errno = 0;
        const int result = SSL_write(m_ssl, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
        if (result > 0)
            return {IoStatus::Done, static_cast<std::size_t>(result)};
        return tlsOutcome(result);
    }
    while (true) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; otherwise SIGPIPE would
        // by default end the process.
        const ssize_t n = ::send(m_socket.get(), data, size, MSG_NOSIGNAL);
        if (n >= 0)
            return {IoStatus::Done, static_cast<std::size_t>(n)};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {IoStatus::WantWrite};
        return {IoStatus::Failed};
    }
}

void Connection::closeOutput()
{
    if (m_ssl && m_handshakeDone) {
        SSL_shutdown(m_ssl);
        ERR_clear_error();
    }
    if (m_socket.get() >= 0)
        ::shutdown(m_socket.get(), SHUT_WR);
}

void Connection::appendInput(const char *data, std::size_t size)
{
    // Part-consumed input is compacted only here: a buffer of 10 bytes with offset 7 keeps 3
    // before the append. Views from bufferedInput() do not survive this call.
    if (m_inputOffset > 0) {
        m_input.erase(0, m_inputOffset);
        m_inputOffset = 0;
    }
    m_input.append(data, size);
}

std::size_t Connection::takeInput(char *out, std::size_t size)
{
    const std::size_t count = std::min(size, m_input.size() - m_inputOffset);
    std::memcpy(out, m_input.data() + m_inputOffset, count);
    dropInput(count);
    return count;
}

void Connection::dropInput(std::size_t size)
{
    m_inputOffset += std::min(size, m_input.size() - m_inputOffset);
    if (m_inputOffset == m_input.size()) {
        m_input.clear();
        m_inputOffset = 0;
    }
}

} // namespace orvane::server
