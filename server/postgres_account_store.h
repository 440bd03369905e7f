#pragma once

#include "account_store.h"
#include "postgres_pool.h"

#include <string>

namespace orvane::server {

/// AccountStore in a PostgreSQL database, which several service processes may share. Each
/// operation is one transaction; where a check precedes a write (quotas, cursors, live sign-ins)
/// the account's row is locked first, so the writers of one account take turns: cursors grow in
/// the order their pushes commit, and no push is lost. Every value is bound, never written into SQL.
class PostgresAccountStore : public AccountStore
{
public:
    /// Connects and creates the tables (once, whichever process comes first); StartupError saying
    /// why when the database cannot be reached or was set up by a newer service.
    explicit PostgresAccountStore(const std::string &url);

    std::optional<AccountRecord> accountByEmail(const std::string &email) override;
    std::optional<AccountRecord> accountById(const std::string &accountId) override;
    bool createAccount(const AccountRecord &account, int64_t now) override;
    std::optional<std::vector<std::string>>
    resetAccount(const std::string &email, const AccountCredentials &credentials, const std::string &newEpoch) override;
    void setRecovery(const std::string &accountId, const SaltedSecret &recovery,
                     const std::string &protectedDekRecovery) override;
    std::vector<std::string> deleteAccount(const std::string &accountId) override;

    void putCode(const std::string &email, const CodeRecord &code) override;
    std::optional<CodeRecord> code(const std::string &email) override;
    void spendCodeAttempt(const std::string &email) override;
    bool takeCode(const std::string &email) override;

    void startSession(const std::string &accountId, const std::string &sessionId,
                      const StoredRefreshToken &token) override;
    std::optional<AccountRecord> accountOfLiveSession(const std::string &accountId, const std::string &sessionId,
                                                      int64_t now) override;
    std::optional<RefreshGrant> rotateRefreshToken(const std::string &digest, const StoredRefreshToken &next,
                                                   int64_t now) override;
    void endSession(const std::string &accountId, const std::string &sessionId) override;
    bool endSessionOfRefreshToken(const std::string &digest) override;
    bool changePassword(const std::string &accountId, const SaltedSecret &auth, const std::string &protectedDek,
                        const std::string &sessionId, const StoredRefreshToken &next, int64_t now) override;

    std::optional<int64_t> appendChangeset(const std::string &accountId, const std::string &deviceId,
                                           const std::string &ciphertext, int64_t now, int64_t quotaBytes) override;
    std::vector<ChangesetItem> changesetsAfter(const std::string &accountId, int64_t after,
                                               const std::optional<std::string> &excludeDevice, int limit) override;
    int64_t changesetCountAfter(const std::string &accountId, int64_t cursor) override;
    SyncBounds syncBounds(const std::string &accountId) override;
    SnapshotOutcome storeSnapshot(const std::string &accountId, const std::string &deviceId, int64_t cursor,
                                  const std::string &ciphertext, int64_t now, int keep, int64_t quotaBytes) override;
    std::optional<SnapshotRecord> newestSnapshot(const std::string &accountId, std::optional<int64_t> before) override;

    void putSettings(const std::string &accountId, const std::string &settings) override;
    std::optional<std::string> settings(const std::string &accountId) override;

    PutBlobResult putBlob(const std::string &accountId, const BlobEntry &entry, int64_t quotaBytes) override;
    std::optional<BlobEntry> blob(const std::string &accountId, BlobKind kind, const std::string &itemId) override;
    std::vector<BlobEntry> blobs(const std::string &accountId, BlobKind kind) override;
    std::optional<std::string> removeBlob(const std::string &accountId, BlobKind kind,
                                          const std::string &itemId) override;
    int64_t storedBytes(const std::string &accountId) override;

    void addFeedback(const std::string &accountId, const FeedbackRecord &feedback, int64_t now) override;
    void addUsage(const std::string &accountId, const UsageRecord &usage, int64_t now) override;
    int64_t usedSeconds(const std::string &accountId, const std::string &month) override;
    std::vector<UsageRecord> recentTranscriptions(int limit) override;

private:
    PostgresPool m_pool;
};

} // namespace orvane::server
