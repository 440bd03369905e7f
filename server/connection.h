#pragma once

#include "file_handle.h"

#include <cstddef>
#include <string>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

namespace orvane::server {

/// What one non-blocking read, write or handshake step came to.
enum class IoStatus {
    Done, ///< `bytes` were moved (or the handshake finished)
    WantRead, ///< nothing until the socket is readable
    WantWrite, ///< nothing until the socket is writable
    Closed, ///< the peer ended the connection
    Failed, ///< a socket or TLS error; the connection is unusable
};

/// The outcome of one I/O step.
struct IoResult {
    IoStatus status = IoStatus::Failed;
    std::size_t bytes = 0;
};

/// One accepted client connection: its non-blocking socket, its TLS session when the service
/// speaks HTTPS, and the bytes read ahead of the request being served. Used by one thread at a
/// time: the connection front while it waits for a request head, then one worker for the request.
class Connection
{
public:
    /// Takes the socket; with `tls` the connection speaks TLS from its first byte.
    Connection(FileHandle socket, std::string address, int port, ssl_ctx_st *tls);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    /// The socket.
    int fd() const { return m_socket.get(); }
    /// The peer's address as text (IPv4 in dotted form, also when it came over IPv6).
    const std::string &address() const { return m_address; }
    /// The peer's port.
    int port() const { return m_port; }
    /// Whether the connection speaks TLS.
    bool isTls() const { return m_ssl != nullptr; }

    /// Moves the TLS handshake on as far as the socket allows; Done at once without TLS.
    IoResult handshake();
    /// Reads up to `size` bytes from the socket (through TLS when it is on).
    IoResult receive(char *data, std::size_t size);
    /// Writes up to `size` bytes.
    IoResult send(const char *data, std::size_t size);
    /// Ends TLS and the sending side; the peer may still send, and what it sends can be read and dropped.
    void closeOutput();

    /// Bytes read from the socket that no request has consumed yet.
    std::string_view bufferedInput() const { return std::string_view(m_input).substr(m_inputOffset); }
    /// Appends bytes read from the socket.
    void appendInput(const char *data, std::size_t size);
    /// Moves up to `size` buffered bytes to `out`; answers how many.
    std::size_t takeInput(char *out, std::size_t size);
    /// Drops `size` buffered bytes.
    void dropInput(std::size_t size);

    /// Requests served on this connection so far.
    int requestsServed() const { return m_requestsServed; }
    /// Counts one more request served.
    void countRequest() { ++m_requestsServed; }

private:
    IoResult tlsOutcome(int result);

    FileHandle m_socket;
    std::string m_address;
    int m_port;
    ssl_st *m_ssl = nullptr;
    bool m_handshakeDone = false;
    std::string m_input;
    std::size_t m_inputOffset = 0;
    int m_requestsServed = 0;
};

} // namespace orvane::server
