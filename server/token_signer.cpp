/*
 * Keeps a 32-byte secret in a file and uses it to sign and check compact tokens of the form
 * header.payload.signature. loadOrCreate() is the way to obtain a signer; issue() and verify()
 * then share its key and change no state, so a token verifies only under the key that signed it.
 * Replacing the key file therefore invalidates the tokens issued before, once the service loads
 * the new key.
 */
#include "token_signer.h"

#include "crypto.h"
#include "service_error.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvane::server {

namespace {

constexpr std::size_t kKeyBytes = 32;

std::string readKeyFile(int fd, const std::filesystem::path &keyFile)
{
    // One spare byte exposes files that are too long: a 40-byte file fills all 33 bytes and fails
    // the length check below, where a 32-byte buffer would have accepted its beginning.
    std::string key(kKeyBytes + 1, '\0');
    std::size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw StartupError("cannot read " + keyFile.string() + ": " + std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got != kKeyBytes)
        throw StartupError("the token key " + keyFile.string() + " is not 32 bytes long");
    key.resize(kKeyBytes);
    return key;
}

void writeAll(int fd, const std::string &data, const std::filesystem::path &file)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take only part of the data, so the loop goes on from `done`; an interrupted
        // call is simply repeated.
        if (n <= 0)
            throw StartupError("cannot write " + file.string() + ": " + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::string> splitDots(const std::string &token)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = token.find('.', start);
        // Empty parts are kept: "a..c" gives "a", "" and "c", and an empty token gives one empty
        // part. The part count is thus one more than the number of dots.
        if (dot == std::string::npos) {
            parts.push_back(token.substr(start));
            return parts;
        }
        parts.push_back(token.substr(start, dot - start));
        start = dot + 1;
    }
}

} // namespace

TokenSigner::TokenSigner(std::string key)
    : m_key(std::move(key))
{
}

TokenSigner TokenSigner::loadOrCreate(const std::filesystem::path &keyFile)
{
    // O_EXCL makes creation and the existence test one step, so an existing key is never
    // overwritten; EEXIST leads to the reading path below.
    int fd = ::open(keyFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string key = randomBytes(kKeyBytes);
        try {
            writeAll(fd, key, keyFile);
            // The key has to reach the disk before it signs anything, or a crash could lose it
            // along with the validity of issued tokens.
            if (::fsync(fd) != 0)
                throw StartupError("cannot write " + keyFile.string() + ": " + std::strerror(errno));
        } catch (...) {
            ::close(fd);
            ::unlink(keyFile.c_str());
            // The partial file was removed first; left behind, it would be found at the next start
            // and refused for its length.
            throw;
        }
        ::close(fd);
        return TokenSigner(key);
    }
    if (errno != EEXIST)
        throw StartupError("cannot create " + keyFile.string() + ": " + std::strerror(errno));
    fd = ::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw StartupError("cannot open " + keyFile.string() + ": " + std::strerror(errno));
    struct stat st {
    };
    // A key that others can read would let them mint tokens: take the access back.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 0077) != 0)
        ::fchmod(fd, 0600);
    try {
        std::string key = readKeyFile(fd, keyFile);
        ::close(fd);
        return TokenSigner(std::move(key));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

std::string TokenSigner::issue(const std::string &accountId, const std::string &sessionId, const std::string &epoch,
                               int64_t now) const
{
    nlohmann::ordered_json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    nlohmann::ordered_json payload = {
        {"sub", accountId}, {"sid", sessionId}, {"epoch", epoch}, {"iat", now}, {"exp", now + kAccessLifetimeSeconds}};
    // The signature covers the encoded text itself, so verify() can check the received characters
    // without rebuilding the JSON.
    const std::string signingInput = base64UrlEncode(header.dump()) + "." + base64UrlEncode(payload.dump());
    return signingInput + "." + base64UrlEncode(hmacSha256(m_key, signingInput));
}

std::optional<AccessClaims> TokenSigner::verify(const std::string &token, int64_t now) const
{
    // Bounds the work spent on splitting, decoding and hashing input that has not been
    // authenticated yet.
    if (token.size() > 4096)
        return std::nullopt;
    const auto parts = splitDots(token);
    if (parts.size() != 3)
        return std::nullopt;
    const auto signature = base64UrlDecode(parts[2]);
    if (!signature)
        return std::nullopt;
    const std::string expected = hmacSha256(m_key, parts[0] + "." + parts[1]);
    // Compared before any JSON is parsed, so the parser sees only text signed with this key.
    if (!constantTimeEquals(*signature, expected))
        return std::nullopt;

    // The signature is ours, but the header still decides the algorithm: anything but HS256 is refused.
    const auto headerText = base64UrlDecode(parts[0]);
    const auto payloadText = base64UrlDecode(parts[1]);
    if (!headerText || !payloadText)
        return std::nullopt;
    // With exceptions turned off, malformed text yields a discarded value, which the is_object()
    // test rejects.
    const auto header = nlohmann::json::parse(*headerText, nullptr, false);
    if (!header.is_object() || !header.contains("alg") || header["alg"] != "HS256")
        return std::nullopt;
    const auto payload = nlohmann::json::parse(*payloadText, nullptr, false);
    if (!payload.is_object())
        return std::nullopt;
    const auto sub = payload.find("sub");
    const auto sid = payload.find("sid");
    const auto epoch = payload.find("epoch");
    const auto exp = payload.find("exp");
    // Types are checked here because get() below throws on a mismatch, while a bad token should
    // only yield nothing.
    if (sub == payload.end() || !sub->is_string() || sid == payload.end() || !sid->is_string() || epoch == payload.end()
        || !epoch->is_string() || exp == payload.end() || !exp->is_number_integer())
        return std::nullopt;
    AccessClaims claims;
    claims.accountId = sub->get<std::string>();
    claims.sessionId = sid->get<std::string>();
    claims.epoch = epoch->get<std::string>();
    claims.expiresAt = exp->get<int64_t>();
    // The expiry second itself is already too late: a token issued at 1000 expires at 1900, passes
    // at 1899 and is refused at 1900.
    if (claims.expiresAt <= now)
        return std::nullopt;
    return claims;
}

} // namespace orvane::server
