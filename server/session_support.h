#pragma once

#include "http_support.h"
#include "service_context.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane::server {

/// The signed-in caller of a bearer request.
struct Caller {
    AccountRecord account;
    std::string sessionId;
};

/// Lifetime of a refresh token.
inline constexpr int64_t kRefreshLifetimeSeconds = 60LL * 24 * 60 * 60;

/// The address trimmed and lower-cased, or nothing when it is not a plausible e-mail address.
std::optional<std::string> normaliseEmail(const std::string &text);

/// The caller of a request with `Authorization: Bearer <access token>`; HttpError 401 when the
/// token is missing, forged, expired, from an earlier epoch or of an account that is gone.
Caller authenticate(const ServiceContext &context, const httplib::Request &req);

/// A fresh access token and refresh token for a sign-in, with the account's epoch:
/// {token, refreshToken, syncEpoch}.
Json issueTokenPair(const ServiceContext &context, const AccountRecord &account, const std::string &sessionId);

/// A new random sign-in id.
std::string newSessionId();

/// A fresh salted digest of a secret.
SaltedSecret digestSecret(const std::string &secret);

/// Whether `secret` matches the digest (constant time); false for an unset digest.
bool matchesSecret(const SaltedSecret &digest, const std::string &secret);

/// Deletes blob bodies whose index entries are gone; failures are logged, not raised.
void deleteBlobFiles(const ServiceContext &context, const std::vector<std::string> &files);

} // namespace orvane::server
