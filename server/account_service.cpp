/*
 * Assembles the account service from its options and connects HTTP requests to the route handlers.
 * Construction prepares the data folder, opens the store, builds the mail, engine and TLS parts,
 * gathers them in one context shared by the routes, and installs the handlers; bind() and listen()
 * then pass control to the connection front, which works with the cpp-httplib server. A request is
 * screened on its line and headers before a route sees it. Exceptions from the routes become JSON
 * errors in one place, and setup problems found here end construction with StartupError.
 */
#include "account_service.h"

#include "folder_mail_outbox.h"
#include "http_support.h"
#include "model_pro_engine.h"
#include "postgres_account_store.h"
#include "request_head.h"
#include "route_limits.h"
#include "routes.h"
#include "scripted_pro_engine.h"
#include "service_error.h"
#include "service_log.h"
#include "smtp_mail_outbox.h"
#include "sqlite_account_store.h"
#include "upload_reader.h"

#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>

namespace orvane::server {

namespace {

std::filesystem::path prepareDataDir(const std::filesystem::path &dir)
{
    std::error_code error;
    if (!std::filesystem::exists(dir, error)) {
        std::filesystem::create_directories(dir, error);
        if (error)
            throw StartupError("cannot create the data folder " + dir.string() + ": " + error.message());
        // Only a folder created here is narrowed to its owner; an existing one keeps its
        // permissions.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, error);
    }
    if (!std::filesystem::is_directory(dir, error))
        throw StartupError("the data folder " + dir.string() + " is not a folder");
    const auto tmp = dir / "tmp";
    // Each start empties tmp, so nothing may be kept there across runs.
    std::filesystem::remove_all(tmp, error);
    std::filesystem::create_directories(tmp, error);
    if (error)
        throw StartupError("cannot create " + tmp.string() + ": " + error.message());
    return dir;
}

// Decides whether an error reply must also close the connection, since unread body bytes could
// otherwise be taken for the next request.
bool mayHaveBody(const httplib::Request &req)
{
    return req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE";
}

/// The path as it may appear in a log line: printable ASCII only.
std::string loggablePath(const std::string &path)
{
    // The cut comes first, so a long path costs no more than 256 characters. A line break in the
    // path becomes '?', which keeps a request from adding log lines of its own.
    std::string out = path.substr(0, 256);
    for (char &c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            c = '?';
    }
    return out;
}

int64_t clientBuild(const httplib::Request &req)
{
    const std::string text = req.get_header_value("X-Orvane-Client");
    int64_t build = 0;
    // The whole header has to be a number: "120" gives 120, while "120b", an overflowing value or
    // a missing header gives 0, which is below every positive minimum and so counts as outdated.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), build);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return 0;
    return build;
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Names errors that arrive with a status but no body of their own. Statuses not listed fall into
// two groups: 503 gives "internal_error", 403 gives "request_failed".
const char *codeForStatus(int status)
{
    switch (status) {
    case 400:
        return "invalid_request";
    case 404:
        return "not_found";
    case 405:
        return "method_not_allowed";
    case 413:
        return "payload_too_large";
    case 414:
        return "uri_too_long";
    default:
        return status >= 500 ? "internal_error" : "request_failed";
    }
}

/// Checks that need nothing but the request line and headers, made before any body is read and
/// before any handler (and so any file) is reached.
httplib::Server::HandlerResponse screenRequest(const ServiceOptions &options, const httplib::Request &req,
                                               httplib::Response &res)
{
    if (req.has_header("Content-Length")) {
        const int64_t declared = declaredLength(req);
        // Must come before the unsigned comparison below: -1 cast to uint64_t is
        // 18446744073709551615 and would be answered with 413 instead of 400. A request without
        // the header skips both checks, so its size has to be limited while the body is read.
        if (declared < 0) {
            sendErrorAndClose(res, 400, "invalid_request");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (static_cast<uint64_t>(declared) > bodyLimitFor(req.method, req.path)) {
            sendErrorAndClose(res, 413, "payload_too_large");
            return httplib::Server::HandlerResponse::Handled;
        }
    }
    static const std::string audioPrefix = "/orvane/audio/backup/";
    static const std::string attachmentPrefix = "/orvane/attachments/";
    // Everything after the prefix is the id, further slashes included. A path without the prefix's
    // final slash does not match and is left to routing.
    const bool badId = (startsWith(req.path, audioPrefix) && !isPathId(req.path.substr(audioPrefix.size())))
        || (startsWith(req.path, attachmentPrefix) && !isAttachmentId(req.path.substr(attachmentPrefix.size())));
    if (badId) {
        sendErrorAndClose(res, 400, "invalid_id");
        return httplib::Server::HandlerResponse::Handled;
    }
    // A minimum of 0 turns the check off. Only sync paths are closed to old clients; the other
    // routes still answer them.
    if (startsWith(req.path, "/orvane/sync/") && options.minClientBuild > 0
        && clientBuild(req) < options.minClientBuild) {
        sendErrorAndClose(res, 426, "client_outdated");
        return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
}

// Used both for the front itself and for the figures announced in installRoutes(), so the two
// cannot drift apart.
FrontLimits frontLimits(const ServiceOptions &options)
{
    FrontLimits limits;
    limits.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
    return limits;
}

std::unique_ptr<AccountStore> openStore(const ServiceOptions &options)
{
    // Needed with PostgreSQL as well, because the blobs and the token key live in this folder
    // whichever store is used.
    const std::filesystem::path dataDir = prepareDataDir(options.dataDir);
    if (!options.databaseUrl)
        return std::make_unique<SqliteAccountStore>(dataDir / "account.db");
    try {
        return std::make_unique<PostgresAccountStore>(*options.databaseUrl);
    } catch (const StoreError &error) {
        // Turns a failure to open the database into the same error type as the other setup
        // problems.
        throw StartupError(error.what());
    }
}

/// The whole file with one final line break left out; StartupError when it cannot be read or is empty.
std::string readSecretFile(const std::filesystem::path &file, const std::string &what)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw StartupError("cannot read the " + what + " file " + file.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw StartupError("cannot read the " + what + " file " + file.string());
    // The order matters: removing '\n' first exposes the '\r' of a Windows line ending, so
    // "abc\r\n" becomes "abc". Only one break goes; "abc\n\n" keeps its first '\n', and spaces are
    // kept as part of the secret.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.empty())
        throw StartupError("the " + what + " file " + file.string() + " is empty");
    return text;
}

std::unique_ptr<MailOutbox> makeMailOutbox(const ServiceOptions &options)
{
    // A mail folder wins over an SMTP server when both are set. With neither the result is null,
    // and the context then carries a null mail pointer that its users have to expect.
    if (options.mailDir)
        return std::make_unique<FolderMailOutbox>(*options.mailDir);
    if (!options.smtpUrl)
        return nullptr;
    SmtpSettings settings{*options.smtpUrl, options.smtpUser, {}, options.mailFrom};
    if (options.smtpPasswordFile)
        settings.password = readSecretFile(*options.smtpPasswordFile, "SMTP password");
    return std::make_unique<SmtpMailOutbox>(std::move(settings));
}

std::unique_ptr<ProEngine> makeProEngine(const ServiceOptions &options)
{
    if (options.proEngine == ProEngineKind::scripted)
        return std::make_unique<ScriptedProEngine>();
    return std::make_unique<ModelProEngine>(options.modelsDir);
}

std::unique_ptr<TlsContext> loadTls(const ServiceOptions &options)
{
    // No certificate means a null context, which the front receives as such. With a certificate,
    // tlsKey must be set too.
    if (!options.tlsCert)
        return nullptr;
    return std::make_unique<TlsContext>(*options.tlsCert, *options.tlsKey);
}

} // namespace

// Members are initialised in the order the class declares them, which has to match this list:
// openStore() creates the data folder that the blobs and the token key use, m_context is built
// from the members before it, and m_front takes a raw pointer to what m_tls owns. Anything that
// throws here ends construction, so a service object exists only with all its parts in place.
AccountService::AccountService(ServiceOptions options)
    : m_options(std::move(options))
    , m_store(openStore(m_options))
    , m_blobs(m_options.dataDir / "blobs")
    , m_signer(TokenSigner::loadOrCreate(m_options.dataDir / "token.key"))
    , m_mail(makeMailOutbox(m_options))
    , m_engine(makeProEngine(m_options))
    , m_proGate(m_options.proMaxConcurrent)
    , m_signInLimiter(std::chrono::minutes(15))
    , m_recoverLimiter(std::chrono::minutes(15))
    , m_codeLimiter(std::chrono::minutes(15))
    , m_context{m_options, *m_store,  m_blobs,         m_signer,         m_mail.get(),
                *m_engine, m_proGate, m_signInLimiter, m_recoverLimiter, m_codeLimiter}
    , m_tls(loadTls(m_options))
    , m_front(m_processor, frontLimits(m_options), m_tls.get(),
              [](const RequestHead &head) { return bodyLimitFor(head.method, head.path); })
{
    installRoutes();
}

AccountService::~AccountService() = default;

void AccountService::installRoutes()
{
    httplib::Server &server = m_processor;
    // The front serves each connection this many requests and waits this long for the next one;
    // cpp-httplib only announces the figures in its Keep-Alive header.
    const FrontLimits limits = frontLimits(m_options);
    server.set_keep_alive_max_count(static_cast<std::size_t>(limits.requestsPerConnection));
    server.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.headDeadline).count());
    // One ceiling for the whole server, so it has to admit the largest route. The tighter limit of
    // each route comes from bodyLimitFor() and from the handlers' own reads.
    server.set_payload_max_length(largestBodyLimit());

    server.set_pre_routing_handler(
        [this](const httplib::Request &req, httplib::Response &res) { return screenRequest(m_options, req, res); });
    // A client that asks before sending its body gets the refusal instead of an invitation to send it.
    server.set_expect_100_continue_handler([this](const httplib::Request &req, httplib::Response &res) {
        // Returning 100 tells the client to go on with its body. On a refusal screenRequest() has
        // already filled in the response, so its status is returned instead.
        return screenRequest(m_options, req, res) == httplib::Server::HandlerResponse::Handled ? res.status : 100;
    });

    server.set_exception_handler([](const httplib::Request &req, httplib::Response &res, std::exception_ptr failure) {
        // These defaults stay in force for unexpected exceptions, whose text goes to the log while
        // the client sees only "internal_error". The specific types have to be caught before
        // std::exception, or its handler would take those derived from it.
        int status = 500;
        std::string code = "internal_error";
        std::string detail;
        std::string detailName = "field";
        try {
            std::rethrow_exception(failure);
        } catch (const HttpError &error) {
            status = error.status();
            code = error.code();
            detail = error.detail();
            detailName = error.detailName();
        } catch (const StoreUnavailableError &error) {
            logLine(std::string("request.failed ") + req.method + " " + loggablePath(req.path) + ": " + error.what());
            status = 503;
            code = "store_unavailable";
        } catch (const StoreValueError &error) {
            logLine(std::string("request.refused ") + req.method + " " + loggablePath(req.path) + ": " + error.what());
            status = 400;
            code = "invalid_request";
        } catch (const std::exception &error) {
            logLine(std::string("request.failed ") + req.method + " " + loggablePath(req.path) + ": " + error.what());
        } catch (...) {
            logLine("request.failed " + req.method + " " + loggablePath(req.path));
        }
        // The handler may have stopped before reading the whole body: end the connection rather
        // than read the rest as the next request.
        if (mayHaveBody(req))
            sendErrorAndClose(res, status, code, detail, detailName);
        else
            sendError(res, status, code, detail, detailName);
    });

    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        // A response that already has content, such as an error written by sendError(), is left as
        // it is. Only bare statuses get a JSON body here, for instance a 404 for a GET that
        // matched no route.
        if (!res.body.empty() || res.content_provider_)
            return httplib::Server::HandlerResponse::Unhandled;
        sendError(res, res.status, codeForStatus(res.status));
        return httplib::Server::HandlerResponse::Handled;
    }));

    server.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        logLine(req.method + " " + loggablePath(req.path) + " " + std::to_string(res.status));
    });

    registerAuthRoutes(server, m_context);
    registerAccountRoutes(server, m_context);
    registerSyncRoutes(server, m_context);
    registerBackupRoutes(server, m_context);
    registerProRoutes(server, m_context);

    // Last, so that they match only what no route above took: without them cpp-httplib would read
    // an unknown route's whole body into memory before answering 404.
    const auto notFound = [](const httplib::Request &, httplib::Response &, const httplib::ContentReader &) {
        // The exception handler turns this into the reply, and because these methods may carry a
        // body it also closes the connection with the body unread.
        throw HttpError(404, "not_found");
    };
    server.Post(".*", notFound);
    server.Put(".*", notFound);
    server.Patch(".*", notFound);
    server.Delete(".*", notFound);
}

// Call this before listen(), which passes on no address of its own. The result is whatever the
// front reports.
int AccountService::bind()
{
    return m_front.bind(m_options.host, m_options.port);
}

bool AccountService::listen()
{
    return m_front.run();
}

bool AccountService::isRunning() const
{
    return m_front.isRunning();
}

void AccountService::stop()
{
    m_front.stop();
}

} // namespace orvane::server
