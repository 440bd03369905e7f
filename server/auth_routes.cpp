/*
 * Answers the requests under /orvane/auth, from proving an e-mail address to signing out. A
 * handler takes a small JSON body, checks its fields, then changes the store, and refuses by
 * throwing HttpError. The code that startVerification() mails is spent by consumeCode() on
 * registration or reset. Registration, login, recovery and reset each open a new sign-in with
 * startSession(), while a refresh or password change keeps the session id and swaps its refresh
 * token.
 */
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

// Answers the normalised address, the form in which codes and accounts are filed and limiter
// entries are keyed. login() and recover() normalise for themselves because they answer an
// unusable address with 401, not 400.
std::string requireEmail(const nlohmann::json &body)
{
    const auto email = normaliseEmail(requireString(body, "email", 1024));
    if (!email)
        throw HttpError(400, "invalid_email");
    return *email;
}

// For fields that must carry a value. requireString() alone lets an empty string through, which
// credentialsFrom() relies on for a client without a recovery key.
std::string requireNonEmpty(const nlohmann::json &body, const char *name, std::size_t maxLength)
{
    std::string value = requireString(body, name, maxLength);
    if (value.empty())
        throw invalidField(name);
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
    // The error below names the half that is empty: a filled protectedDekRecovery beside an empty
    // recoveryAuthHash is refused as "recoveryAuthHash".
    const std::string recoveryAuthHash = requireString(body, "recoveryAuthHash", kHashLength);
    // A recovery key is on file with both of its halves or not at all.
    if (recoveryAuthHash.empty() != credentials.protectedDekRecovery.empty())
        throw invalidField(recoveryAuthHash.empty() ? "recoveryAuthHash" : "protectedDekRecovery");
    // Without a recovery key the secret stays unset, so isSet() is false and recover() answers
    // "no_recovery_key".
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
    // The limit itself is already too late: a code stored at second 1000 expires at 1600 and is
    // refused from 1600 on. The stale record is removed on the way out.
    if (record->expiresAt <= unixNow()) {
        context.store.takeCode(email);
        throw HttpError(400, "invalid_code");
    }
    // Tested before the comparison, so even the right code is refused once the tries are gone.
    // With 5 tries, five wrong codes sent one after another each get 400 and the sixth request
    // gets 429, until the record expires or a new code replaces it.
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

/// Codes mailed per address, and per client address, within the limiter's window.
constexpr std::size_t kCodesPerEmail = 5;
constexpr std::size_t kCodesPerClient = 50;

void startVerification(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                       const httplib::ContentReader &reader)
{
    // Without an outbox a code could not be delivered, so the request ends before anything is
    // read, counted or stored.
    if (!context.mail)
        throw HttpError(503, "verification_unavailable");
    const auto body = jsonBody(req, reader);
    const std::string email = requireEmail(body);
    throttleAttempts(context.codeLimiter, email, req, kCodesPerEmail, kCodesPerClient);
    // Every request that gets this far is counted, not just failures, because the limit is on
    // codes mailed. Counting before the mail goes out means a failed delivery uses up allowance
    // too.
    recordFailedAttempt(context.codeLimiter, email, req);
    const std::string code = randomDigits(kCodeDigits);
    // The store gets a digest and the plain code goes into the mail alone. putCode() replaces an
    // earlier code, so just the newest one works, with 5 fresh tries and 10 * 60 = 600 seconds to
    // live.
    context.store.putCode(email, CodeRecord{digestSecret(code), unixNow() + kCodeMinutes * 60, kCodeTries});
    try {
        context.mail->sendCode(email, code, kCodeMinutes);
    } catch (const MailError &error) {
        // The stored code was never sent and expires unused; the client shows its own "try later" text.
        logLine(std::string("mail.failed ") + error.what());
        throw HttpError(503, "verification_unavailable");
    }
    // The answer doesn't depend on whether the address has an account, as the store was not asked;
    // registration finds that out in createAccount() and reset in resetAccount().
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
    // Comes after the other fields have been checked, so a malformed body doesn't use up the code,
    // and before the account is created, so no account exists without a proven address.
    consumeCode(context, email, code);
    account.id = randomHex(16);
    account.email = email;
    account.syncEpoch = randomHex(16);
    // The store decides whether the address is free, in the same step that adds the account, so
    // two registrations can't both get it. The code is spent by now: after a 409 another attempt
    // needs a new one.
    if (!context.store.createAccount(account, unixNow()))
        throw HttpError(409, "email_registered");
    logLine("account.registered " + account.id);
    sendJson(res, 200, startSession(context, account));
}

void login(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
           const httplib::ContentReader &reader)
{
    const auto body = jsonBody(req, reader);
    const std::string authHash = requireString(body, "authHash", kHashLength);
    const auto email = normaliseEmail(requireString(body, "email", 1024));
    if (!email)
        throw HttpError(401, "invalid_credentials");
    // Stands before the account lookup and the comparison, so a blocked caller learns nothing
    // about the hash it sent, right or wrong.
    throttleAttempts(context.signInLimiter, *email, req, kAttemptsPerEmail, kAttemptsPerClient);
    const auto account = context.store.accountByEmail(*email);
    // An unknown address goes through matchesSecret() as well, with an unset secret. Both cases
    // then count as a failed attempt and get the same 401, and the test of `account` below keeps a
    // missing account from being used whatever the comparison says.
    const bool matches = matchesSecret(account ? account->credentials.auth : SaltedSecret{}, authHash);
    if (!account || !matches) {
        recordFailedAttempt(context.signInLimiter, *email, req);
        throw HttpError(401, "invalid_credentials");
    }
    // Forgets the entry under this address alone; what the limiter holds under other keys stays.
    // The prefix has to equal the one used when attempts are recorded, or nothing is cleared.
    context.signInLimiter.clear("email:" + *email);
    Json pair = startSession(context, *account);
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
    // Rotation removes the token: a refresh token works once, and a used one is refused.
    const NewRefreshToken next = newRefreshToken();
    // The store knows tokens by digest, so the one sent is hashed to find it. The replacement is
    // made beforehand because old and new change places in a single step.
    const auto grant = context.store.rotateRefreshToken(sha256(refreshToken), next.stored, unixNow());
    if (!grant)
        throw HttpError(401, "invalid_token");
    // The grant holds ids only. The account can be deleted between the two store calls, hence the
    // second check; the old token is used up even then.
    const auto account = context.store.accountById(grant->accountId);
    if (!account)
        throw HttpError(401, "invalid_token");
    sendJson(res, 200, tokenPair(context, *account, grant->sessionId, next));
}

void changePassword(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                    const httplib::ContentReader &reader)
{
    // The caller is established before the body is read, so a request without a valid sign-in is
    // refused without reading it.
    const Caller caller = authenticate(context, req);
    const auto body = jsonBody(req, reader);
    const std::string newAuthHash = requireNonEmpty(body, "newAuthHash", kHashLength);
    const std::string newProtectedDek = requireNonEmpty(body, "newProtectedDek", kKeyLength);
    // Whoever knew the old password may hold a sign-in: every other one ends. This one stays, with
    // the new refresh token of the answer in place of its old one.
    const NewRefreshToken next = newRefreshToken();
    // False means that the sign-in ended after authenticate() had accepted it; the old password
    // hash and data key are then still in place.
    if (!context.store.changePassword(caller.account.id, digestSecret(newAuthHash), newProtectedDek, caller.sessionId,
                                      next.stored, unixNow()))
        throw HttpError(401, "invalid_token");
    logLine("account.password-changed " + caller.account.id);
    sendJson(res, 200, tokenPair(context, caller.account, caller.sessionId, next));
}

void recover(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
             const httplib::ContentReader &reader)
{
    const auto body = jsonBody(req, reader);
    const std::string recoveryAuthHash = requireString(body, "recoveryAuthHash", kHashLength);
    const auto email = normaliseEmail(requireString(body, "email", 1024));
    if (!email)
        throw HttpError(401, "invalid_credentials");
    throttleAttempts(context.recoverLimiter, *email, req, kAttemptsPerEmail, kAttemptsPerClient);
    const auto account = context.store.accountByEmail(*email);
    if (account && !account->credentials.recovery.isSet()) {
        recordFailedAttempt(context.recoverLimiter, *email, req);
        throw HttpError(400, "no_recovery_key");
    }
    // An account that reaches this line has a recovery secret, since the unset case was answered
    // above. The empty secret stands in for an unknown address only.
    const bool matches = matchesSecret(account ? account->credentials.recovery : SaltedSecret{}, recoveryAuthHash);
    if (!account || !matches) {
        recordFailedAttempt(context.recoverLimiter, *email, req);
        throw HttpError(401, "invalid_credentials");
    }
    context.recoverLimiter.clear("email:" + *email);
    Json pair = startSession(context, *account);
    // Unlike the answer of login(), this one leaves out protectedDek, the copy of the data key
    // wrapped with the password.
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
    // Both halves must be filled, which keeps the rule of credentialsFrom() that they are on file
    // together. A recovery key can therefore be replaced here but not removed.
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
    // As in registration, the code is spent by now, so a 404 for an address without an account
    // costs it too. The fresh epoch marks a new data generation, as the reset drops everything the
    // account had synced.
    const auto files = context.store.resetAccount(email, credentials, randomHex(16));
    if (!files)
        throw HttpError(404, "account_not_found");
    // The bodies go after their entries: a failure in between leaves files that no entry names,
    // not entries whose body is gone.
    deleteBlobFiles(context, *files);
    // Read back because resetAccount() answers file ids only, while the new sign-in needs the
    // account's id and its new epoch.
    const auto account = context.store.accountByEmail(email);
    if (!account)
        throw HttpError(404, "account_not_found");
    logLine("account.reset " + account->id);
    sendJson(res, 200, startSession(context, *account));
}

void signOut(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
             const httplib::ContentReader &reader)
{
    const auto body = jsonBody(req, reader);
    const std::string refreshToken = requireString(body, "refreshToken", 512);
    // The refresh token itself says which sign-in to end, so no access token is asked for. The
    // result is ignored on purpose of the answer: a token that is unknown or already ended gets
    // 200 too, and a client can repeat the request.
    context.store.endSessionOfRefreshToken(sha256(refreshToken));
    sendJson(res, 200, Json::object());
}

} // namespace

// The handlers keep a reference to `context`, which must outlive the server's use of them. They
// take a ContentReader, so cpp-httplib leaves the body unread and each handler applies its own
// size limit through jsonBody().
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
