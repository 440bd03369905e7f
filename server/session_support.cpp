/*
 * Shared steps of the account routes: cleaning addresses, issuing and checking tokens, limiting
 * guesses and digesting secrets. A sign-in runs through startSession, which stores a new session
 * and then builds the client's answer with tokenPair. Later requests come back through
 * authenticate, which checks the token's signature first and then the stored session and epoch.
 * The functions keep no changing state of their own; it lives in the store and the limiters handed
 * to them.
 */
#include "session_support.h"

#include "crypto.h"
#include "service_error.h"
#include "service_log.h"

namespace orvane::server {

namespace {
// Also the length of the dummy salt in matchesSecret, so that both paths digest input of the same
// size.
constexpr std::size_t kSaltBytes = 16;

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
} // namespace

std::optional<std::string> normaliseEmail(const std::string &text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && isAsciiSpace(text[end - 1]))
        --end;
    std::string email = text.substr(begin, end - begin);
    // Three characters is the shortest form with something on both sides of the @, as in "a@b".
    if (email.size() < 3 || email.size() > 254)
        return std::nullopt;
    const std::size_t at = email.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == email.size())
        return std::nullopt;
    for (char &c : email) {
        const auto u = static_cast<unsigned char>(c);
        // The address goes into a mail header: no spaces or control characters may pass.
        if (u <= 0x20 || u == 0x7f)
            return std::nullopt;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return email;
}

// The signature is verified before the store is asked, so a forged or expired token costs no
// lookup.
Caller authenticate(const ServiceContext &context, const httplib::Request &req)
{
    const std::string header = req.get_header_value("Authorization");
    static const std::string prefix = "Bearer ";
    // "<=" also refuses a header that is only the prefix with no token after it.
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        throw HttpError(401, "unauthorized");
    const int64_t now = unixNow();
    const auto claims = context.signer.verify(header.substr(prefix.size()), now);
    if (!claims)
        throw HttpError(401, "invalid_token");
    // A signed token is not enough: its sign-in must still be live, so that signing out or a
    // password change takes effect at once rather than when the token expires.
    auto account = context.store.accountOfLiveSession(claims->accountId, claims->sessionId, now);
    // A reset gives the account a new epoch: tokens of the old data generation stop working.
    if (!account || account->syncEpoch != claims->epoch)
        throw HttpError(401, "invalid_token");
    return Caller{std::move(*account), claims->sessionId};
}

NewRefreshToken newRefreshToken()
{
    NewRefreshToken token;
    token.text = base64UrlEncode(randomBytes(32));
    // The digest is taken over the encoded text, not the 32 raw bytes, so a token a client
    // presents must be hashed as received to match. The text itself goes only to the client.
    token.stored = StoredRefreshToken{sha256(token.text), unixNow() + kRefreshLifetimeSeconds};
    return token;
}

// The epoch is copied from `account` into the token, so the record must be current: authenticate
// refuses a token whose epoch differs from the stored one.
Json tokenPair(const ServiceContext &context, const AccountRecord &account, const std::string &sessionId,
               const NewRefreshToken &refreshToken)
{
    return Json{{"token", context.signer.issue(account.id, sessionId, account.syncEpoch, unixNow())},
                {"refreshToken", refreshToken.text},
                {"syncEpoch", account.syncEpoch}};
}

Json startSession(const ServiceContext &context, const AccountRecord &account)
{
    const std::string sessionId = randomHex(16);
    const NewRefreshToken refreshToken = newRefreshToken();
    // Stored before the answer is built: if the store throws, no tokens for an unknown session go
    // out.
    context.store.startSession(account.id, sessionId, refreshToken.stored);
    return tokenPair(context, account, sessionId, refreshToken);
}

// Only asks, never counts; failures are counted by recordFailedAttempt, which must build the same
// keys. The prefixes keep addresses and clients apart within one limiter. Pass the normalised
// address, or different spellings are counted separately.
void throttleAttempts(AttemptLimiter &limiter, const std::string &email, const httplib::Request &req,
                      std::size_t perEmail, std::size_t perClient)
{
    if (limiter.blocked("email:" + email, perEmail) || limiter.blocked("client:" + req.remote_addr, perClient))
        throw HttpError(429, "too_many_attempts");
}

void recordFailedAttempt(AttemptLimiter &limiter, const std::string &email, const httplib::Request &req)
{
    limiter.record("email:" + email);
    limiter.record("client:" + req.remote_addr);
}

SaltedSecret digestSecret(const std::string &secret)
{
    SaltedSecret result;
    // A new salt each time, so equal secrets get different digests.
    result.salt = randomBytes(kSaltBytes);
    result.digest = saltedDigest(result.salt, secret);
    return result;
}

bool matchesSecret(const SaltedSecret &digest, const std::string &secret)
{
    if (!digest.isSet()) {
        // Spend the same work as a real comparison, so that timing does not tell what is on file.
        static const std::string dummySalt(kSaltBytes, '\0');
        (void)constantTimeEquals(saltedDigest(dummySalt, secret), std::string(32, '\0'));
        return false;
    }
    return constantTimeEquals(saltedDigest(digest.salt, secret), digest.digest);
}

void deleteBlobFiles(const ServiceContext &context, const std::vector<std::string> &files)
{
    for (const auto &file : files) {
        // The try is inside the loop, so one file that fails does not keep the rest from being
        // deleted.
        try {
            context.blobs.remove(file);
        } catch (const StoreError &error) {
            logLine(std::string("blob.delete-failed ") + error.what());
        }
    }
}

} // namespace orvane::server
