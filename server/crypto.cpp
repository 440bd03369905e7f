/*
 * Wraps Botan for random values, hashing and comparison, and adds a hand-written base64url codec.
 * Binary data travels in std::string as raw bytes, so results may contain zero bytes and must be
 * handled by size. The functions keep no state between calls: each digest or MAC uses a new Botan
 * object. The random helpers all draw through randomBytes, and saltedDigest builds on sha256.
 */
#include "crypto.h"

#include <botan/hash.h>
#include <botan/mac.h>
#include <botan/mem_ops.h>
#include <botan/system_rng.h>

#include <array>
#include <stdexcept>

namespace orvane::server {

std::string randomBytes(std::size_t count)
{
    std::string out(count, '\0');
    // A count of 0 gives an empty string without asking the generator.
    if (count > 0)
        Botan::system_rng().randomize(reinterpret_cast<uint8_t *>(out.data()), count);
    return out;
}

std::string randomHex(std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    const std::string raw = randomBytes(count);
    std::string out;
    out.reserve(count * 2);
    for (unsigned char c : raw) {
        // High half first, so the byte 0xa7 becomes "a7". c is unsigned; a negative char would
        // shift to a negative index.
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0f]);
    }
    return out;
}

// The code is text, so leading zeros count as digits. digits must not be negative, since the cast
// for reserve would turn it into a huge size.
std::string randomDigits(int digits)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(digits));
    while (static_cast<int>(out.size()) < digits) {
        // Rejection sampling keeps every digit equally likely (250 is the largest multiple of 10 ≤ 256).
        const unsigned char byte = static_cast<unsigned char>(randomBytes(1)[0]);
        // Byte 237 gives '7'; bytes 250 to 255 are dropped and drawn again, because keeping them
        // would favour the digits 0 to 5.
        if (byte < 250)
            out.push_back(static_cast<char>('0' + byte % 10));
    }
    return out;
}

std::string sha256(std::string_view data)
{
    // create_or_throw raises an exception when the Botan build lacks the algorithm, so no null
    // pointer needs checking.
    auto hash = Botan::HashFunction::create_or_throw("SHA-256");
    hash->update(reinterpret_cast<const uint8_t *>(data.data()), data.size());
    const auto digest = hash->final();
    return std::string(reinterpret_cast<const char *>(digest.data()), digest.size());
}

std::string hmacSha256(std::string_view key, std::string_view data)
{
    auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-256)");
    mac->set_key(reinterpret_cast<const uint8_t *>(key.data()), key.size());
    mac->update(reinterpret_cast<const uint8_t *>(data.data()), data.size());
    const auto tag = mac->final();
    return std::string(reinterpret_cast<const char *>(tag.data()), tag.size());
}

std::string saltedDigest(std::string_view salt, std::string_view secret)
{
    std::string input;
    input.reserve(salt.size() + secret.size());
    // Stored digests depend on this order and on there being no separator; changing either would
    // make them stop matching.
    input.append(salt);
    input.append(secret);
    return sha256(input);
}

bool constantTimeEquals(std::string_view a, std::string_view b)
{
    // Different lengths are answered at once, so the time can reveal the length but not the
    // content. Digests of one fixed size are not affected.
    if (a.size() != b.size())
        return false;
    return Botan::constant_time_compare(reinterpret_cast<const uint8_t *>(a.data()),
                                        reinterpret_cast<const uint8_t *>(b.data()), a.size());
}

namespace {
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverse of kUrlAlphabet: the two must change together. Returns -1 for a character outside it,
// '=' included.
int urlValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '-')
        return 62;
    if (c == '_')
        return 63;
    return -1;
}
} // namespace

std::string base64UrlEncode(std::string_view data)
{
    std::string out;
    // An upper bound: 4 bytes reserve 8 characters, though without padding they need 6.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const uint32_t v = (uint32_t(uint8_t(data[i])) << 16) | (uint32_t(uint8_t(data[i + 1])) << 8)
            | uint32_t(uint8_t(data[i + 2]));
        out.push_back(kUrlAlphabet[(v >> 18) & 63]);
        out.push_back(kUrlAlphabet[(v >> 12) & 63]);
        out.push_back(kUrlAlphabet[(v >> 6) & 63]);
        out.push_back(kUrlAlphabet[v & 63]);
    }
    const std::size_t rest = data.size() - i;
    if (rest == 1) {
        // One byte fills two characters, the last four bits being zero: "f" (0x66) gives the
        // values 25 and 32, so "Zg".
        const uint32_t v = uint32_t(uint8_t(data[i])) << 16;
        out.push_back(kUrlAlphabet[(v >> 18) & 63]);
        out.push_back(kUrlAlphabet[(v >> 12) & 63]);
    } else if (rest == 2) {
        // Two bytes fill three characters with two zero bits at the end: "fo" becomes "Zm8".
        const uint32_t v = (uint32_t(uint8_t(data[i])) << 16) | (uint32_t(uint8_t(data[i + 1])) << 8);
        out.push_back(kUrlAlphabet[(v >> 18) & 63]);
        out.push_back(kUrlAlphabet[(v >> 12) & 63]);
        out.push_back(kUrlAlphabet[(v >> 6) & 63]);
    }
    return out;
}

std::optional<std::string> base64UrlDecode(std::string_view text)
{
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    // One character over a group of four carries 6 bits, too few for a byte, so no encoder
    // produces it.
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int v = urlValue(c);
        if (v < 0)
            return std::nullopt;
        // Older bits fall off the top of the unsigned buffer, which is harmless: at most 12 bits
        // are pending at a time. For "Zg" the buffer is 25 * 64 + 32 = 1632; shifted right by 4 it
        // yields 102, the byte 'f'. "Zh" would leave a 1 behind and be refused below.
        buffer = (buffer << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    // Left-over bits must be zero: each byte string then has exactly one encoding.
    if ((buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

} // namespace orvane::server
