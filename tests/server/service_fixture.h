#pragma once

#include "http_client.h"
#include "support/account_service_process.h"
#include "support/temp_dir_fixture.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace orvane::test {

/// The tokens of a sign-in.
struct Session {
    std::string token;
    std::string refreshToken;
    std::string syncEpoch;
};

/// Starts the account service for each test (with small limits so that tests can reach them) and
/// checks that it stops cleanly afterwards.
class AccountServiceFixture : public TempDirTest
{
protected:
    /// Limits of the service every test starts.
    static constexpr int kMinClientBuild = 100;
    static constexpr int kQuotaBytes = 200000;
    static constexpr int kSyncQuotaBytes = 100000;
    static constexpr int kProMonthlySeconds = 60;

    void SetUp() override;
    void TearDown() override;

    /// The service's command-line extras (with the test's PostgreSQL database when the suite runs
    /// against PostgreSQL).
    static QStringList serviceArgs();
    /// Whether this run keeps the service's data in PostgreSQL (ORVANE_TEST_ACCOUNT_STORE=postgresql)
    /// instead of the default SQLite file.
    static bool usesPostgres();

    /// Mails a code to `email` and answers it.
    std::string mailCode(const std::string &email);
    /// A registration body.
    static nlohmann::json registration(const std::string &email, const std::string &authHash, const std::string &code,
                                       bool withRecovery = true);
    /// Registers an account (with a fresh code) and answers its tokens.
    Session registerAccount(const std::string &email, const std::string &authHash = "auth-hash-1");
    /// Reads the token pair of an answer.
    static Session sessionOf(const HttpAnswer &answer);

    /// Pushes one changeset with a current client build.
    HttpAnswer push(const std::string &token, const std::string &device, const std::string &ciphertext);
    /// GET of a sync route with a current client build.
    HttpAnswer syncGet(const std::string &pathAndQuery, const std::string &token);
    /// Uploads a snapshot.
    HttpAnswer pushSnapshot(const std::string &token, int64_t cursor, const std::string &ciphertext);

    std::unique_ptr<AccountServiceProcess> m_service;
    std::unique_ptr<HttpClient> m_http;

private:
    /// The --database URL of the running test; empty for SQLite.
    static inline QString s_databaseUrl;
};

} // namespace orvane::test
