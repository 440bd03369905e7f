#pragma once

// When an access token expires, read from its own claims (the service's tokens are JWTs whose
// payload may carry `exp`). Nothing is verified here: the service checks the signature, the
// client only decides when to refresh.

#include <QString>

#include <optional>

namespace orvane {

/// The token's `exp` claim in whole seconds since the Unix epoch (UTC), or none when the token is
/// not three dot-separated parts, its middle part is not base64url of a UTF-8 JSON object, or
/// that object has no numeric `exp`.
std::optional<qint64> jwtExpiry(const QString &token);

} // namespace orvane
