#pragma once

#include <filesystem>

struct ssl_ctx_st;

namespace orvane::server {

/// The server side of TLS: a certificate chain and its private key, loaded once at start-up.
class TlsContext
{
public:
    /// Loads the PEM certificate chain and key; StartupError when they cannot be used together.
    TlsContext(const std::filesystem::path &certificate, const std::filesystem::path &key);
    ~TlsContext();
    TlsContext(const TlsContext &) = delete;
    TlsContext &operator=(const TlsContext &) = delete;

    /// The OpenSSL context every connection's session is made from.
    ssl_ctx_st *get() const { return m_ctx; }

private:
    ssl_ctx_st *m_ctx = nullptr;
};

} // namespace orvane::server
