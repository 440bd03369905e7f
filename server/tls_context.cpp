/*
 * Builds and owns an OpenSSL server context limited to TLS 1.2 and newer, with a certificate chain
 * and matching key loaded from PEM files.
 */
#include "tls_context.h"

#include "service_error.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace orvane::server {

TlsContext::TlsContext(const std::filesystem::path &certificate, const std::filesystem::path &key)
    : m_ctx(SSL_CTX_new(TLS_server_method()))
{
    if (!m_ctx)
        throw StartupError("cannot set up TLS");
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(m_ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // Writes of a non-blocking socket may be retried from another buffer address.
    SSL_CTX_set_mode(m_ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
    // The order matters: the final check compares the key with the certificate loaded before it.
    const bool usable = SSL_CTX_use_certificate_chain_file(m_ctx, certificate.c_str()) == 1
        && SSL_CTX_use_PrivateKey_file(m_ctx, key.c_str(), SSL_FILETYPE_PEM) == 1
        && SSL_CTX_check_private_key(m_ctx) == 1;
    if (!usable) {
        // Empties the thread's error queue, where leftover entries could confuse later
        // SSL_get_error calls.
        ERR_clear_error();
        SSL_CTX_free(m_ctx);
        m_ctx = nullptr;
        throw StartupError("cannot use the TLS certificate and key");
    }
}

TlsContext::~TlsContext()
{
    SSL_CTX_free(m_ctx);
}

} // namespace orvane::server
