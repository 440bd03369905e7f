#include "session_support.h"

#include "crypto.h"
#include "service_error.h"
#include "service_log.h"

namespace orvane::server {

namespace {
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

Caller authenticate(const ServiceContext &context, const httplib::Request &req)
{
    const std::string header = req.get_header_value("Authorization");
    static const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        throw HttpError(401, "unauthorized");
    const auto claims = context.signer.verify(header.substr(prefix.size()), unixNow());
    if (!claims)
        throw HttpError(401, "invalid_token");
    auto account = context.store.accountById(claims->accountId);
    // A reset gives the account a new epoch: tokens of the old data generation stop working.
    if (!account || account->syncEpoch != claims->epoch)
        throw HttpError(401, "invalid_token");
    return Caller{std::move(*account), claims->sessionId};
}

Json issueTokenPair(const ServiceContext &context, const AccountRecord &account, const std::string &sessionId)
{
    const int64_t now = unixNow();
    const std::string refreshToken = base64UrlEncode(randomBytes(32));
    context.store.addRefreshToken(sha256(refreshToken), account.id, sessionId, now + kRefreshLifetimeSeconds);
    return Json{{"token", context.signer.issue(account.id, sessionId, account.syncEpoch, now)},
                {"refreshToken", refreshToken},
                {"syncEpoch", account.syncEpoch}};
}

std::string newSessionId()
{
    return randomHex(16);
}

SaltedSecret digestSecret(const std::string &secret)
{
    SaltedSecret result;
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
        try {
            context.blobs.remove(file);
        } catch (const StoreError &error) {
            logLine(std::string("blob.delete-failed ") + error.what());
        }
    }
}

} // namespace orvane::server
