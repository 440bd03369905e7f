/*
 * Serves account deletion, the stored settings and feedback for a signed-in caller. Each handler
 * authenticates first, then reads and checks its body if it has one, and only then touches the
 * store, always under the account id that authentication gave and never one from the request.
 * Refusals leave a handler as exceptions, so the code after a check can rely on it.
 */
#include "routes.h"

#include "route_limits.h"
#include "service_error.h"
#include "service_log.h"
#include "session_support.h"

namespace orvane::server {

namespace {

void deleteAccount(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                   const httplib::ContentReader &reader)
{
    const Caller caller = authenticate(context, req);
    const auto body = parseJsonObject(readBody(req, reader, kSmallBodyBytes));
    const std::string authHash = requireString(body, "authHash", 1024);
    // A wrong password here is a password guess like a failed sign-in, and is throttled with them.
    throttleAttempts(context.signInLimiter, caller.account.email, req, kAttemptsPerEmail, kAttemptsPerClient);
    // Being signed in is not enough to delete the account; the password proof is asked for again.
    // Only a mismatch is recorded as a failed attempt, so a correct password does not use up the
    // allowance.
    if (!matchesSecret(caller.account.credentials.auth, authHash)) {
        recordFailedAttempt(context.signInLimiter, caller.account.email, req);
        throw HttpError(403, "invalid_password");
    }
    // The argument is evaluated first: the store removes the account and returns what
    // deleteBlobFiles() needs. If the store throws, no blob file has been touched.
    deleteBlobFiles(context, context.store.deleteAccount(caller.account.id));
    logLine("account.deleted " + caller.account.id);
    sendJson(res, 200, Json::object());
}

void putSettings(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                 const httplib::ContentReader &reader)
{
    const Caller caller = authenticate(context, req);
    const auto body = parseJsonObject(readBody(req, reader, kSettingsBodyBytes));
    // The field may be as long as the whole body, so the limit on the body is the one that takes
    // effect.
    context.store.putSettings(caller.account.id, requireString(body, "settings", kSettingsBodyBytes));
    sendJson(res, 200, Json::object());
}

void getSettings(ServiceContext &context, const httplib::Request &req, httplib::Response &res)
{
    const Caller caller = authenticate(context, req);
    const auto settings = context.store.settings(caller.account.id);
    // An account without stored settings gets 200 with null, which a client can tell apart from a
    // stored empty string.
    sendJson(res, 200, Json{{"settings", settings ? Json(*settings) : Json(nullptr)}});
}

void submitFeedback(ServiceContext &context, const httplib::Request &req, httplib::Response &res,
                    const httplib::ContentReader &reader)
{
    const Caller caller = authenticate(context, req);
    const auto body = parseJsonObject(readBody(req, reader, kFeedbackBodyBytes));
    FeedbackRecord feedback;
    feedback.category = requireString(body, "category", 32);
    feedback.message = requireString(body, "message", 20000);
    // A field that is present but empty is refused too: an empty category with the message "x"
    // stops here, and nothing is stored.
    if (feedback.category.empty())
        throw invalidField("category");
    if (feedback.message.empty())
        throw invalidField("message");
    feedback.appVersion = optionalString(body, "appVersion", 64);
    feedback.platform = optionalString(body, "platform", 256);
    feedback.diagnosticLog = optionalString(body, "diagnosticLog", kFeedbackBodyBytes);
    context.store.addFeedback(caller.account.id, feedback, unixNow());
    sendJson(res, 200, Json::object());
}

} // namespace

// The lambdas keep a reference to `context`, which must outlive the server. Handlers that take a
// content reader get the body unread, so each can apply its own size limit; without the reader
// cpp-httplib would load the body before the handler ran.
void registerAccountRoutes(httplib::Server &server, ServiceContext &context)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;
    using Reader = const httplib::ContentReader &;
    server.Delete("/orvane/account",
                  [&context](Req req, Res res, Reader reader) { deleteAccount(context, req, res, reader); });
    server.Put("/orvane/account/settings",
               [&context](Req req, Res res, Reader reader) { putSettings(context, req, res, reader); });
    server.Get("/orvane/account/settings", [&context](Req req, Res res) { getSettings(context, req, res); });
    server.Post("/orvane/feedback",
                [&context](Req req, Res res, Reader reader) { submitFeedback(context, req, res, reader); });
}

} // namespace orvane::server
