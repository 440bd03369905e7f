#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::server {

/// The claims of an access token this service issued.
struct AccessClaims {
    std::string accountId; ///< `sub`
    std::string sessionId; ///< `sid`: the sign-in whose refresh token travels with this token
    std::string epoch; ///< the account's `syncEpoch` when the token was issued
    int64_t expiresAt = 0; ///< `exp`, seconds since the Unix epoch
};

/// Issues and checks HS256 JSON Web Tokens under a key that lives in the data folder.
class TokenSigner
{
public:
    /// Lifetime of an access token.
    static constexpr int64_t kAccessLifetimeSeconds = 15 * 60;

    /// Reads the key at `keyFile`, or makes a fresh random one there (mode 0600) when it is missing.
    static TokenSigner loadOrCreate(const std::filesystem::path &keyFile);

    /// A signed token for the claims, expiring kAccessLifetimeSeconds after `now`.
    std::string issue(const std::string &accountId, const std::string &sessionId, const std::string &epoch,
                      int64_t now) const;

    /// The claims of `token` when its signature is ours, its algorithm is HS256 and it has not
    /// expired at `now`; nothing otherwise.
    std::optional<AccessClaims> verify(const std::string &token, int64_t now) const;

private:
    explicit TokenSigner(std::string key);
    std::string m_key;
};

} // namespace orvane::server
