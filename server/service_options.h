#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::server {

/// What does the cloud processing.
enum class ProEngineKind {
    models, ///< whisper.cpp and llama.cpp over the models in --models-dir
    scripted, ///< fixed, deterministic answers without models: for tests only
};

/// How the service was asked to run (its command line).
struct ServiceOptions {
    std::string host = "127.0.0.1";
    int port = 0; ///< 0: any free port
    std::filesystem::path dataDir;
    std::optional<std::string> databaseUrl; ///< postgresql://…; none: SQLite in the data folder
    std::filesystem::path portFile;
    std::optional<std::filesystem::path> mailDir; ///< mail as files (development and tests)
    std::optional<std::string> smtpUrl; ///< mail through this SMTP server; with neither, verification is unavailable
    std::optional<std::string> smtpUser;
    std::optional<std::filesystem::path> smtpPasswordFile; ///< the SMTP password, never on the command line
    std::string mailFrom; ///< sender address of SMTP mail
    int64_t minClientBuild = 0; ///< sync refuses clients below this build
    std::optional<std::filesystem::path> tlsCert;
    std::optional<std::filesystem::path> tlsKey;
    int64_t storageQuotaBytes = int64_t(5) << 30; ///< backups per account
    int64_t syncQuotaBytes = int64_t(1) << 30; ///< changesets and snapshots per account
    int64_t proMonthlySeconds = 10 * 60 * 60; ///< cloud-processing allowance per account and month
    int proMaxConcurrent = 4; ///< cloud-processing requests at once, service-wide
    ProEngineKind proEngine = ProEngineKind::models;
    std::optional<std::filesystem::path> modelsDir; ///< none: cloud processing answers 503
    int maxConnectionsPerAddress = 64; ///< open connections of one client address; 0: no cap
};

/// The usage text of --help.
std::string usageText();

/// Reads the command line (without the program name); throws StartupError with a message fit
/// for the user on anything wrong or missing. Answers nothing for --help.
std::optional<ServiceOptions> parseServiceOptions(const std::vector<std::string> &args);

} // namespace orvane::server
