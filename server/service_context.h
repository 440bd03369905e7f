#pragma once

#include "account_store.h"
#include "attempt_limiter.h"
#include "blob_store.h"
#include "mail_outbox.h"
#include "pro_engine.h"
#include "pro_gate.h"
#include "service_options.h"
#include "token_signer.h"

namespace orvane::server {

/// Everything a route needs, owned by the AccountService.
struct ServiceContext {
    const ServiceOptions &options;
    AccountStore &store;
    BlobStore &blobs;
    const TokenSigner &signer;
    MailOutbox *mail; ///< null when e-mail verification is unavailable
    ProEngine &engine;
    ProGate &proGate;
    AttemptLimiter &signInLimiter; ///< failed sign-ins, by address and by client
    AttemptLimiter &recoverLimiter; ///< failed recoveries, by address and by client
    AttemptLimiter &codeLimiter; ///< codes mailed, by address and by client
};

} // namespace orvane::server
