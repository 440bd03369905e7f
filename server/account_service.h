#pragma once

#include "account_store.h"
#include "attempt_limiter.h"
#include "connection_front.h"
#include "file_blob_store.h"
#include "mail_outbox.h"
#include "pro_engine.h"
#include "pro_gate.h"
#include "request_processor.h"
#include "service_context.h"
#include "service_options.h"
#include "tls_context.h"
#include "token_signer.h"

#include <memory>

namespace orvane::server {

/// The account service: its storage, its routes under /orvane and the HTTP(S) server (cpp-httplib's
/// request handling behind a ConnectionFront of our own, which keeps slow clients off the workers).
class AccountService
{
public:
    /// Opens (or creates) the data folder, the database, the token key and the mail folder.
    explicit AccountService(ServiceOptions options);
    ~AccountService();
    AccountService(const AccountService &) = delete;
    AccountService &operator=(const AccountService &) = delete;

    /// Binds the listening socket and answers the port.
    int bind();
    /// Serves until stop(); false when serving failed.
    bool listen();
    /// Whether listen() is accepting connections.
    bool isRunning() const;
    /// Stops accepting; listen() returns once the requests in progress have been answered.
    void stop();

private:
    void installRoutes();

    ServiceOptions m_options;
    std::unique_ptr<AccountStore> m_store;
    FileBlobStore m_blobs;
    TokenSigner m_signer;
    std::unique_ptr<MailOutbox> m_mail;
    std::unique_ptr<ProEngine> m_engine;
    ProGate m_proGate;
    AttemptLimiter m_signInLimiter;
    AttemptLimiter m_recoverLimiter;
    AttemptLimiter m_codeLimiter;
    ServiceContext m_context;
    std::unique_ptr<TlsContext> m_tls;
    RequestProcessor m_processor;
    ConnectionFront m_front;
};

} // namespace orvane::server
