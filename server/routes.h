#pragma once

#include "service_context.h"

#include <httplib.h>

namespace orvane::server {

/// Largest JSON body of the account and token requests.
inline constexpr std::size_t kSmallBodyBytes = 64 * 1024;

/// /auth/*: verification codes, registration, sign-in, tokens, password and recovery, reset.
void registerAuthRoutes(httplib::Server &server, ServiceContext &context);
/// /account, /account/settings and /feedback.
void registerAccountRoutes(httplib::Server &server, ServiceContext &context);
/// /sync/*: changesets and snapshots.
void registerSyncRoutes(httplib::Server &server, ServiceContext &context);
/// /audio/backup and /attachments.
void registerBackupRoutes(httplib::Server &server, ServiceContext &context);
/// /pro/*: cloud processing.
void registerProRoutes(httplib::Server &server, ServiceContext &context);

} // namespace orvane::server
