#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::server {

/// Random bytes from the operating system's CSPRNG.
std::string randomBytes(std::size_t count);

/// `count` random bytes as lower-case hexadecimal (2 × count characters).
std::string randomHex(std::size_t count);

/// A decimal code of `digits` digits, uniformly drawn from the CSPRNG.
std::string randomDigits(int digits);

/// SHA-256 of `data` (32 raw bytes).
std::string sha256(std::string_view data);

/// HMAC-SHA-256 of `data` under `key` (32 raw bytes).
std::string hmacSha256(std::string_view key, std::string_view data);

/// The digest under which a secret is kept: SHA-256 of the salt followed by the secret.
std::string saltedDigest(std::string_view salt, std::string_view secret);

/// Equality of two byte strings in time that does not depend on where they differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

/// Base64url without padding.
std::string base64UrlEncode(std::string_view data);

/// Base64url with or without padding; nothing for text outside the alphabet.
std::optional<std::string> base64UrlDecode(std::string_view text);

} // namespace orvane::server
