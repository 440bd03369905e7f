/*
 * Turns the argument list into a ServiceOptions value, or throws StartupError at the first thing
 * wrong. The loop in parseServiceOptions reads names and values in pairs and checks numbers, the
 * listen address and the engine name as they come. Rules that span several options run only after
 * the loop, so the order of options on the command line does not matter. No file is opened and no
 * connection made here: paths and URLs are checked as text at most. An option given twice keeps
 * its last value.
 */
#include "service_options.h"

#include "service_error.h"

#include <algorithm>
#include <charconv>

namespace orvane::server {

namespace {

// Both bounds are inclusive. std::from_chars skips no spaces and accepts no plus sign, so " 80"
// and "+80" are refused, and a number too big for int64_t is reported through `ec`.
int64_t parseNumber(const std::string &option, const std::string &text, int64_t min, int64_t max)
{
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The second test demands that the whole text was read: "80x" parses as 80 but stops before
    // the x, so it is refused. Empty text already fails through `ec`.
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw StartupError(option + " needs a whole number from " + std::to_string(min) + " to " + std::to_string(max)
                           + ", not \"" + text + "\"");
    return value;
}

// Splits at the last colon, because an IPv6 host has colons of its own: "[::1]:8080" gives host
// "::1" and port 8080.
void parseListen(const std::string &text, ServiceOptions &options)
{
    const std::size_t colon = text.rfind(':');
    // A colon in first place means an empty host, as in ":8080", which is refused rather than
    // replaced by the default host.
    if (colon == std::string::npos || colon == 0)
        throw StartupError("--listen needs HOST:PORT, not \"" + text + "\"");
    std::string host = text.substr(0, colon);
    // "[::1]:0" names an IPv6 address.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    options.host = host;
    // An empty port, as in "localhost:", is refused by parseNumber. The range up to 65535 keeps
    // the cast to int exact, and 0 is let through to ask for a free port.
    options.port = static_cast<int>(parseNumber("--listen", text.substr(colon + 1), 0, 65535));
}

/// Whether `text` can stand in a mail envelope and header as an address.
bool isPlainAddress(const std::string &text)
{
    const std::size_t at = text.rfind('@');
    // Something must stand on both sides of the last @: "codes@" and "@example.com" are refused.
    if (at == std::string::npos || at == 0 || at + 1 == text.size())
        return false;
    // A space or line break would spoil the header line, and an angle bracket would end the
    // "<address>" of the envelope early.
    return std::none_of(text.begin(), text.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and so fall
        // under the 0x20 test; with it, non-ASCII addresses pass.
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f || c == '<' || c == '>';
    });
}

// Accepts three setups: no mail at all, --mail-dir alone, or --smtp-url with a sender and, if
// wanted, a user together with a password file.
void checkMailOptions(const ServiceOptions &options)
{
    if (!options.smtpUrl) {
        // mailFrom is a plain string, so being empty is what marks it as not given, whereas the
        // optional options are tested for presence.
        if (options.smtpUser || options.smtpPasswordFile || !options.mailFrom.empty())
            throw StartupError("--smtp-user, --smtp-password-file and --mail-from need --smtp-url");
        return;
    }
    if (options.mailDir)
        throw StartupError("--smtp-url and --mail-dir exclude each other");
    const std::string &url = *options.smtpUrl;
    if (url.rfind("smtp://", 0) != 0 && url.rfind("smtps://", 0) != 0)
        throw StartupError("--smtp-url needs smtp://HOST:PORT or smtps://HOST:PORT");
    if (options.smtpUser.has_value() != options.smtpPasswordFile.has_value())
        throw StartupError("--smtp-user and --smtp-password-file go together");
    if (options.mailFrom.empty())
        throw StartupError("--smtp-url needs --mail-from");
    if (!isPlainAddress(options.mailFrom))
        throw StartupError("--mail-from needs an address such as codes@example.com");
}

} // namespace

// The defaults named in this text repeat the initialisers in ServiceOptions and must be changed
// together with them: 36000, for example, is 10 * 60 * 60 there.
std::string usageText()
{
    return "usage: orvane-account-service --listen HOST:PORT --data-dir DIR --port-file FILE\n"
           "                              [--database postgresql://USER@HOST:PORT/DB]\n"
           "                              [--mail-dir DIR | --smtp-url URL --mail-from ADDRESS\n"
           "                               [--smtp-user NAME --smtp-password-file FILE]]\n"
           "                              [--min-client-build N]\n"
           "                              [--tls-cert FILE --tls-key FILE]\n"
           "                              [--storage-quota-bytes N] [--sync-quota-bytes N]\n"
           "                              [--pro-monthly-seconds N] [--pro-max-concurrent N]\n"
           "                              [--models-dir DIR] [--pro-engine models|scripted]\n"
           "                              [--max-connections-per-address N]\n"
           "\n"
           "  --listen HOST:PORT        address to serve on; port 0 picks a free port\n"
           "  --data-dir DIR            database, token key and stored backups\n"
           "  --port-file FILE          receives the port once the service accepts connections\n"
           "  --database URL            keep accounts and sync data in this PostgreSQL database\n"
           "                            (its password in a passfile, never in the URL);\n"
           "                            without it, SQLite in the data folder\n"
           "  --mail-dir DIR            outgoing mail, one file per message (development)\n"
           "  --smtp-url URL            send mail through smtp://HOST:PORT (STARTTLS) or\n"
           "                            smtps://HOST:PORT; without it or --mail-dir,\n"
           "                            e-mail verification answers 503\n"
           "  --mail-from ADDRESS       sender of the mail\n"
           "  --smtp-user NAME          sign in to the SMTP server as NAME\n"
           "  --smtp-password-file FILE the SMTP password (the whole file, a final line\n"
           "                            break left out)\n"
           "  --min-client-build N      sync answers 426 to clients of a lower build\n"
           "  --tls-cert, --tls-key     serve HTTPS with this PEM certificate and key\n"
           "  --storage-quota-bytes N   backup storage per account (default 5 GiB)\n"
           "  --sync-quota-bytes N      changesets and snapshots per account (default 1 GiB)\n"
           "  --pro-monthly-seconds N   cloud-processing allowance per account and month\n"
           "                            (default 36000)\n"
           "  --pro-max-concurrent N    cloud-processing requests at once (default 4)\n"
           "  --models-dir DIR          the speech and language models of cloud processing;\n"
           "                            without it, cloud processing answers 503\n"
           "  --pro-engine scripted     canned answers without models, for tests only\n"
           "  --max-connections-per-address N\n"
           "                            open connections of one client address (default 64;\n"
           "                            0: no cap, for a proxy that keeps its own)\n";
}

// Help wins as soon as it is reached in the place of a name, before any required option is missed,
// but an error in an earlier argument is thrown first. In the place of a value it is plain text:
// "--data-dir --help" names a folder called "--help".
std::optional<ServiceOptions> parseServiceOptions(const std::vector<std::string> &args)
{
    ServiceOptions options;
    // Host and port have usable defaults, so the options alone cannot show whether --listen was
    // given; this flag does.
    bool haveListen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &name = args[i];
        // Tested before the check for a value, since help is the only option that takes none.
        if (name == "--help" || name == "-h")
            return std::nullopt;
        // The last argument has nothing after it. With leading dashes it is taken for an option
        // that lacks its value, otherwise for a stray word.
        if (i + 1 >= args.size())
            throw StartupError(name.rfind("--", 0) == 0 ? name + " needs a value"
                                                        : "unknown argument \"" + name + "\"");
        // Steps onto the value, and the loop's own step then moves to the next name: in "--listen
        // a:1 --data-dir d" the names are at 0 and 2.
        const std::string &value = args[++i];
        if (name == "--listen") {
            parseListen(value, options);
            haveListen = true;
        } else if (name == "--data-dir") {
            options.dataDir = value;
        } else if (name == "--port-file") {
            options.portFile = value;
        } else if (name == "--database") {
            options.databaseUrl = value;
        } else if (name == "--mail-dir") {
            options.mailDir = value;
        } else if (name == "--smtp-url") {
            options.smtpUrl = value;
        } else if (name == "--smtp-user") {
            options.smtpUser = value;
        } else if (name == "--smtp-password-file") {
            options.smtpPasswordFile = value;
        } else if (name == "--mail-from") {
            options.mailFrom = value;
        } else if (name == "--min-client-build") {
            // The upper bound is just the limit of the type, so only negative, malformed or
            // overflowing numbers are refused.
            options.minClientBuild = parseNumber(name, value, 0, INT64_MAX);
        } else if (name == "--tls-cert") {
            options.tlsCert = value;
        } else if (name == "--tls-key") {
            options.tlsKey = value;
        } else if (name == "--storage-quota-bytes") {
            options.storageQuotaBytes = parseNumber(name, value, 0, INT64_MAX);
        } else if (name == "--sync-quota-bytes") {
            options.syncQuotaBytes = parseNumber(name, value, 0, INT64_MAX);
        } else if (name == "--max-connections-per-address") {
            // The bound of 1000000 fits an int, so the cast loses nothing.
            options.maxConnectionsPerAddress = static_cast<int>(parseNumber(name, value, 0, 1000000));
        } else if (name == "--pro-monthly-seconds") {
            options.proMonthlySeconds = parseNumber(name, value, 0, INT64_MAX);
        } else if (name == "--models-dir") {
            options.modelsDir = value;
        } else if (name == "--pro-engine") {
            // Checked here so that the line below can treat everything other than "scripted" as
            // "models".
            if (value != "models" && value != "scripted")
                throw StartupError("--pro-engine needs \"models\" or \"scripted\", not \"" + value + "\"");
            options.proEngine = value == "scripted" ? ProEngineKind::scripted : ProEngineKind::models;
        } else if (name == "--pro-max-concurrent") {
            // The lower bound is 1, unlike the other numbers, which may be 0.
            options.proMaxConcurrent = static_cast<int>(parseNumber(name, value, 1, 1024));
        } else {
            throw StartupError("unknown option \"" + name + "\"");
        }
    }
    if (!haveListen)
        throw StartupError("--listen is required");
    // An empty path stands for "not given", so an explicitly empty value is reported as missing
    // too.
    if (options.dataDir.empty())
        throw StartupError("--data-dir is required");
    if (options.portFile.empty())
        throw StartupError("--port-file is required");
    // The two differ only when exactly one is given; both or neither pass.
    if (options.tlsCert.has_value() != options.tlsKey.has_value())
        throw StartupError("--tls-cert and --tls-key go together");
    checkMailOptions(options);
    // Only the scripted engine conflicts with a models folder. The models engine without one is
    // accepted, and the service then starts without cloud processing.
    if (options.proEngine == ProEngineKind::scripted && options.modelsDir)
        throw StartupError("--pro-engine scripted uses no models: leave out --models-dir");
    return options;
}

} // namespace orvane::server
