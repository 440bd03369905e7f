#include "routes.h"

#include "crypto.h"
#include "service_error.h"
#include "service_log.h"
#include "session_support.h"

namespace orvane::server {

namespace {

constexpr int kCodeDigits = 6;
constexpr int kCodeMinutes = 10;
constexpr int kCodeTries = 5;
constexpr std::size_t kHashLength = 1024;
constexpr std::size_t kKeyLength = 4096;

nlohmann::json jsonBody(const httplib::Request &req, const httplib::ContentReader &reader)
{
    return parseJsonObject(readBody(req, reader, kSmallBodyBytes));
}

std::string requireEmail(const nlohmann::json &body)
{
    const auto email = normaliseEmail(requireString(body, "email", 1024));
    if (!email)
        throw HttpError(400, "invalid_email");
    return *email;
}

std::string requireNonEmpty(const nlohmann::json &body, const char *name, std::size_t maxLength)
{
    std::string value = requireString(body, name, maxLength);
    if (value.empty())
        throw HttpError(400, "invalid_request");
    return value;
}

/// The credentials of a registration or reset body.
AccountCredentials credentialsFrom(const nlohmann::json &body)
{
    AccountCredentials credentials;
    credentials.auth = digestSecret(requireNonEmpty(body, "authHash", kHashLength));
    credentials.kdfParamsJson = requireNonEmpty(body, "kdfParamsJson", kKeyLength);
    credentials.protectedDek = requireNonEmpty(body, "protectedDek", kKeyLength);
    credentials.protectedDekRecovery = requireString(body, "protectedDekRecovery", kKeyLength);
    const std::string recoveryAuthHash = requireString(body, "recoveryAuthHash", kHashLength);
    // A recovery key is on file with both of its halves or not at all.
    if (recoveryAuthHash.empty() != credentials.protectedDekRecovery.empty())
        throw HttpError(400, "invalid_request");
    if (!recoveryAuthHash.empty())
        credentials.recovery = digestSecret(recoveryAuthHash);
    return credentials;
}

/// Spends the address's code when `code` matches it; HttpError 400 "invalid_code" (or 429 once its
/// tries are used up) otherwise.
void consumeCode(const ServiceContext &context, const std::string &email, const std::string &code)
{
    const auto record = context.store.code(email);
    if (!record)
        throw HttpError(400, "invalid_code");
    if (record->expiresAt <= unixNow()) {
        context.store.takeCode(email);
        throw HttpError(400, "invalid_code");
    }
    if (record->attemptsLeft <= 0)
        throw HttpError(429, "too_many_attempts");
    if (!matchesSecret(record->code, code)) {
        context.store.spendCodeAttempt(email);
        throw HttpError(400, "invalid_code");
    }
    // Two requests with the same code race here: only the one that removes it goes on.
    if (!context.store.takeCode(email))
        throw HttpError(400, "invalid_code");
}

/// Attempts per address, and per client address (which many users behind one router share),
/// within the limiter's window.
constexpr std::size_t kAttemptsPerEmail = 10;
constexpr std::size_t kAttemptsPerClient = 100;
constexpr std::size_t kCodesPerEmail = 5;
constexpr std::size_t kCodesPerClient = 50;

void throttle(AttemptLimiter &limiter, const std::string &email, const httplib::Request &req,
              std::size_t perEmail = kAttemptsPerEmail, std::size_t perClient = kAttemptsPerClient)
{
    if (limiter.blocked("email:" + email, perEmail) || limiter.blocked("client:" + req.remote_addr, perClient))
        throw HttpError(429, "too_many_attempts");
}

void recordFailure(AttemptLimiter &limiter, const std::string &email, const httplib::Request &req)
{
    limiter.record("email:" + email);
    limiter.record("client:" + req.remote_addr);
}

void startVerification(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                       const httplib::ContentReader &reader)
{
    if (!context.mail)
        throw HttpError(503, "verification_unavailable");
    const auto body = jsonBody(req, reader);
    const std::string email = requireEmail(body);
    throttle(context.codeLimiter, email, req, kCodesPerEmail, kCodesPerClient);
    recordFailure(context.codeLimiter, email, req);
    const std::string code = randomDigits(kCodeDigits);
    context.store.putCode(email, CodeRecord{digestSecret(code), unixNow() + kCodeMinutes * 60, kCodeTries});
    context.mail->sendCode(email, code, kCodeMinutes);
    sendJson(res, 200, Json::object());
}

void registerAccount(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                     const httplib::ContentReader &reader)
{
    const auto body = jsonBody(req, reader);
    const std::string email = requireEmail(body);
    AccountRecord account;
    account.credentials = credentialsFrom(body);
    const std::string code = requireString(body, "code", 64);
    consumeCode(context, email, code);
    account.id = randomHex(16);
    account.email = email;
    account.syncEpoch = randomHex(16);
    if (!context.store.createAccount(account, unixNow()))
        throw HttpError(409, "email_registered");
    logLine("account.registered " + account.id);
    sendJson(res, 200, issueTokenPair(context, account, newSessionId()));
}

void login(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
           const httplib::ContentReader &reader)
{
    const auto body = jsonBody(req, reader);
    const std::string authHash = requireString(body, "authHash", kHashLength);
    const auto email = normaliseEmail(requireString(body, "email", 1024));
    if (!email)
        throw HttpError(401, "invalid_credentials");
    throttle(context.signInLimiter, *email, req);
    const auto account = context.store.accountByEmail(*email);
    const bool matches = matchesSecret(account ? account->credentials.auth : SaltedSecret{}, authHash);
    if (!account || !matches) {
        recordFailure(context.signInLimiter, *email, req);
        throw HttpError(401, "invalid_credentials");
    }
    context.signInLimiter.clear("email:" + *email);
    Json pair = issueTokenPair(context, *account, newSessionId());
    sendJson(res, 200,
             Json{{"token", pair["token"]},
                  {"kdfParamsJson", account->credentials.kdfParamsJson},
                  {"protectedDek", account->credentials.protectedDek},
                  {"protectedDekRecovery", account->credentials.protectedDekRecovery},
                  {"refreshToken", pair["refreshToken"]},
                  {"syncEpoch", pair["syncEpoch"]}});
}

void refresh(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
             const httplib::ContentReader &reader)
{
    const auto body = jsonBody(req, reader);
    const std::string refreshToken = requireString(body, "refreshToken", 512);
    // Taking the token removes it: a refresh token works once, and a used one is refused.
    const auto grant = context.store.takeRefreshToken(sha256(refreshToken), unixNow());
    if (!grant)
        throw HttpError(401, "invalid_token");
    const auto account = context.store.accountById(grant->accountId);
    if (!account)
        throw HttpError(401, "invalid_token");
    sendJson(res, 200, issueTokenPair(context, *account, grant->sessionId));
}

void changePassword(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                    const httplib::ContentReader &reader)
{
    const Caller caller = authenticate(context, req);
    const auto body = jsonBody(req, reader);
    const std::string newAuthHash = requireNonEmpty(body, "newAuthHash", kHashLength);
    const std::string newProtectedDek = requireNonEmpty(body, "newProtectedDek", kKeyLength);
    context.store.setPassword(caller.account.id, digestSecret(newAuthHash), newProtectedDek);
    // The answer carries this sign-in's new refresh token; its old one stops working.
    context.store.endSession(caller.account.id, caller.sessionId);
    sendJson(res, 200, issueTokenPair(context, caller.account, caller.sessionId));
}

void recover(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
             const httplib::ContentReader &reader)
{
    const auto body = jsonBody(req, reader);
    const std::string recoveryAuthHash = requireString(body, "recoveryAuthHash", kHashLength);
    const auto email = normaliseEmail(requireString(body, "email", 1024));
    if (!email)
        throw HttpError(401, "invalid_credentials");
    throttle(context.recoverLimiter, *email, req);
    const auto account = context.store.accountByEmail(*email);
    if (account && !account->credentials.recovery.isSet()) {
        recordFailure(context.recoverLimiter, *email, req);
        throw HttpError(400, "no_recovery_key");
    }
    const bool matches = matchesSecret(account ? account->credentials.recovery : SaltedSecret{}, recoveryAuthHash);
    if (!account || !matches) {
        recordFailure(context.recoverLimiter, *email, req);
        throw HttpError(401, "invalid_credentials");
    }
    context.recoverLimiter.clear("email:" + *email);
    Json pair = issueTokenPair(context, *account, newSessionId());
    sendJson(res, 200,
             Json{{"token", pair["token"]},
                  {"kdfParamsJson", account->credentials.kdfParamsJson},
                  {"protectedDekRecovery", account->credentials.protectedDekRecovery},
                  {"refreshToken", pair["refreshToken"]},
                  {"syncEpoch", pair["syncEpoch"]}});
}

void updateRecoveryKey(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                       const httplib::ContentReader &reader)
{
    const Caller caller = authenticate(context, req);
    const auto body = jsonBody(req, reader);
    const std::string recoveryAuthHash = requireNonEmpty(body, "recoveryAuthHash", kHashLength);
    const std::string protectedDekRecovery = requireNonEmpty(body, "protectedDekRecovery", kKeyLength);
    context.store.setRecovery(caller.account.id, digestSecret(recoveryAuthHash), protectedDekRecovery);
    sendJson(res, 200, Json::object());
}

void resetAccount(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                  const httplib::ContentReader &reader)
{
    const auto body = jsonBody(req, reader);
    const std::string email = requireEmail(body);
    const AccountCredentials credentials = credentialsFrom(body);
    const std::string code = requireString(body, "code", 64);
    consumeCode(context, email, code);
    const auto files = context.store.resetAccount(email, credentials, randomHex(16));
    if (!files)
        throw HttpError(404, "account_not_found");
    deleteBlobFiles(context, *files);
    const auto account = context.store.accountByEmail(email);
    if (!account)
        throw HttpError(404, "account_not_found");
    logLine("account.reset " + account->id);
    sendJson(res, 200, issueTokenPair(context, *account, newSessionId()));
}

void signOut(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
             const httplib::ContentReader &reader)
{
    const auto body = jsonBody(req, reader);
    const std::string refreshToken = requireString(body, "refreshToken", 512);
    if (const auto grant = context.store.takeRefreshToken(sha256(refreshToken), unixNow()))
        context.store.endSession(grant->accountId, grant->sessionId);
    sendJson(res, 200, Json::object());
}

} // namespace

void registerAuthRoutes(httplib::Server &server, ServiceContext &context)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    using Reader = const httplib::ContentReader &;
    server.Post("/orvane/auth/verify/start",
                [&context](Req req, Res res, Reader reader) { startVerification(context, req, res, reader); });
    server.Post("/orvane/auth/register",
                [&context](Req req, Res res, Reader reader) { registerAccount(context, req, res, reader); });
    server.Post("/orvane/auth/login",
                [&context](Req req, Res res, Reader reader) { login(context, req, res, reader); });
    server.Post("/orvane/auth/refresh",
                [&context](Req req, Res res, Reader reader) { refresh(context, req, res, reader); });
    server.Post("/orvane/auth/password",
                [&context](Req req, Res res, Reader reader) { changePassword(context, req, res, reader); });
    server.Post("/orvane/auth/recover",
                [&context](Req req, Res res, Reader reader) { recover(context, req, res, reader); });
    server.Post("/orvane/auth/recovery-key",
                [&context](Req req, Res res, Reader reader) { updateRecoveryKey(context, req, res, reader); });
    server.Post("/orvane/auth/reset",
                [&context](Req req, Res res, Reader reader) { resetAccount(context, req, res, reader); });
    server.Post("/orvane/auth/signout",
                [&context](Req req, Res res, Reader reader) { signOut(context, req, res, reader); });
}

} // namespace orvane::server
