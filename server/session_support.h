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
/// token is missing, forged, expired, from an earlier epoch, of a sign-in that ended (signed out,
/// or ended by a password change) or of an account that is gone.
Caller authenticate(const ServiceContext &context, const httplib::Request &req);

/// A new refresh token: the text the client gets and what the store keeps of it.
struct NewRefreshToken {
    std::string text;
    StoredRefreshToken stored;
};

/// A fresh random refresh token, valid for kRefreshLifetimeSeconds.
NewRefreshToken newRefreshToken();

/// The token answer of a sign-in: a fresh access token, the given refresh token and the account's
/// epoch, as {token, refreshToken, syncEpoch}.
Json tokenPair(const ServiceContext &context, const AccountRecord &account, const std::string &sessionId,
               const NewRefreshToken &refreshToken);

/// Starts a new sign-in of the account and answers its token pair.
Json startSession(const ServiceContext &context, const AccountRecord &account);

/// HttpError 429 "too_many_attempts" when the address or the client address has had too many
/// recent failures in `limiter` (password guesses share the sign-in limiter, whatever the route).
void throttleAttempts(AttemptLimiter &limiter, const std::string &email, const httplib::Request &req,
                      std::size_t perEmail, std::size_t perClient);

/// Counts one failure against the address and the client address.
void recordFailedAttempt(AttemptLimiter &limiter, const std::string &email, const httplib::Request &req);

/// Failed password or recovery-key attempts per address, and per client address (which many users
/// behind one router share), within the limiter's window.
inline constexpr std::size_t kAttemptsPerEmail = 10;
inline constexpr std::size_t kAttemptsPerClient = 100;

/// A fresh salted digest of a secret.
SaltedSecret digestSecret(const std::string &secret);

/// Whether `secret` matches the digest (constant time); false for an unset digest.
bool matchesSecret(const SaltedSecret &digest, const std::string &secret);

/// Deletes blob bodies whose index entries are gone; failures are logged, not raised.
void deleteBlobFiles(const ServiceContext &context, const std::vector<std::string> &files);

} // namespace orvane::server
