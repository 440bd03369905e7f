#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::server {

/// A secret kept only as a salted digest (see saltedDigest()). Empty when there is none.
struct SaltedSecret {
    std::string salt; ///< random bytes
    std::string digest; ///< SHA-256 of salt + secret
    /// Whether a secret is on file.
    bool isSet() const { return !digest.empty(); }
};

/// What registration and reset write: the client's key-derived hashes and opaque key material.
struct AccountCredentials {
    SaltedSecret auth;
    SaltedSecret recovery; ///< unset when the client sent no recovery key
    std::string protectedDek;
    std::string protectedDekRecovery;
    std::string kdfParamsJson;
};

/// One account.
struct AccountRecord {
    std::string id; ///< server-made random id
    std::string email; ///< normalised: trimmed, lower-case
    AccountCredentials credentials;
    std::string syncEpoch; ///< the current data generation
};

/// An e-mailed verification code.
struct CodeRecord {
    SaltedSecret code;
    int64_t expiresAt = 0; ///< seconds since the Unix epoch
    int attemptsLeft = 0;
};

/// The sign-in a refresh token belongs to.
struct RefreshGrant {
    std::string accountId;
    std::string sessionId;
};

/// A refresh token as the store keeps it: its digest (never the token) and when it stops working.
struct StoredRefreshToken {
    std::string digest;
    int64_t expiresAt = 0;
};

/// One stored changeset as a pull answers it.
struct ChangesetItem {
    int64_t cursor = 0;
    std::string ciphertext;
};

/// One stored snapshot.
struct SnapshotRecord {
    int64_t cursor = 0; ///< the cursor the snapshot covers
    std::string ciphertext;
};

/// Where an account's change history stands.
struct SyncBounds {
    int64_t lastCursor = 0; ///< highest cursor ever given to the account's pushes
    int64_t gcFloor = 0; ///< changesets at or below this cursor were collected
    int64_t newestSnapshot = 0; ///< covering cursor of the newest snapshot; 0 when there is none
    int64_t storedBytes = 0; ///< ciphertext bytes of the account's changesets and snapshots
};

/// Outcome of storeSnapshot().
enum class SnapshotOutcome {
    Stored,
    Stale, ///< a snapshot covering the same or a later cursor is stored already
    OverQuota, ///< the account's sync data would pass its allowance; nothing changed
};

/// The two kinds of backed-up item.
enum class BlobKind { Audio, Attachment };

/// The index entry of one backed-up item; its body lives in the blob store under `fileId`.
struct BlobEntry {
    BlobKind kind = BlobKind::Audio;
    std::string itemId; ///< the id the client uses
    std::string noteId;
    int64_t size = 0;
    std::string fileId; ///< server-made name of the body in the blob store
};

/// Outcome of putBlob().
struct PutBlobResult {
    bool stored = false; ///< false: the account's quota would be exceeded
    std::optional<std::string> replacedFile; ///< body of an entry with the same id that was replaced
};

/// One piece of user feedback.
struct FeedbackRecord {
    std::string category;
    std::string message;
    std::optional<std::string> appVersion;
    std::optional<std::string> platform;
    std::optional<std::string> diagnosticLog;
};

/// One cloud-processing run, for the monthly allowance and the time estimates.
struct UsageRecord {
    std::string month; ///< "YYYY-MM" in UTC
    std::string kind; ///< "transcribe" or "structure"
    std::string mode; ///< recognition mode of a transcription; empty otherwise
    int64_t seconds = 0;
    int64_t bytes = 0;
    int64_t prepMs = 0;
    int64_t workMs = 0;
};

/// Account-service persistence. Each operation is atomic on its own, so that a store for another
/// database (for example PostgreSQL) can stand in for the SQLite one. Secrets arrive already
/// digested; everything the client encrypted is opaque text here.
class AccountStore
{
public:
    virtual ~AccountStore() = default;

    /// The account with this normalised e-mail address.
    virtual std::optional<AccountRecord> accountByEmail(const std::string &email) = 0;
    /// The account with this id.
    virtual std::optional<AccountRecord> accountById(const std::string &accountId) = 0;
    /// Adds an account; false when the e-mail address is taken.
    virtual bool createAccount(const AccountRecord &account, int64_t now) = 0;
    /// Gives the account new credentials and a new epoch and drops every session, changeset,
    /// snapshot, setting and blob entry. Answers the blob bodies to delete, or nothing when no
    /// account has this e-mail address.
    virtual std::optional<std::vector<std::string>>
    resetAccount(const std::string &email, const AccountCredentials &credentials, const std::string &newEpoch) = 0;
    /// Replaces the recovery hash and the recovery-wrapped data key.
    virtual void setRecovery(const std::string &accountId, const SaltedSecret &recovery,
                             const std::string &protectedDekRecovery)
        = 0;
    /// Removes the account with all it holds; answers the blob bodies to delete.
    virtual std::vector<std::string> deleteAccount(const std::string &accountId) = 0;

    /// Stores the code for an address, replacing an earlier one.
    virtual void putCode(const std::string &email, const CodeRecord &code) = 0;
    /// The code on file for an address.
    virtual std::optional<CodeRecord> code(const std::string &email) = 0;
    /// Counts one wrong try against the address's code.
    virtual void spendCodeAttempt(const std::string &email) = 0;
    /// Removes the address's code; true for the one caller that removed it.
    virtual bool takeCode(const std::string &email) = 0;

    /// Starts a sign-in with its first refresh token. A sign-in stays live until it is ended or
    /// its newest refresh token expires.
    virtual void startSession(const std::string &accountId, const std::string &sessionId,
                              const StoredRefreshToken &token)
        = 0;
    /// The account of a live sign-in; nothing when the sign-in ended or expired or the account is gone.
    virtual std::optional<AccountRecord> accountOfLiveSession(const std::string &accountId,
                                                              const std::string &sessionId, int64_t now)
        = 0;
    /// Replaces a refresh token of a live sign-in by `next`, in one step, and answers the sign-in;
    /// nothing when the token is unknown, used, expired or of an ended sign-in (a token that was
    /// found is removed either way: it works once).
    virtual std::optional<RefreshGrant> rotateRefreshToken(const std::string &digest, const StoredRefreshToken &next,
                                                           int64_t now)
        = 0;
    /// Ends a sign-in: its refresh tokens stop working and its access tokens are refused.
    virtual void endSession(const std::string &accountId, const std::string &sessionId) = 0;
    /// Ends the sign-in that holds this refresh token; false when none does.
    virtual bool endSessionOfRefreshToken(const std::string &digest) = 0;
    /// In one step: replaces the password hash and the password-wrapped data key, ends every other
    /// sign-in of the account, and gives `sessionId` the refresh token `next` in place of its
    /// earlier ones. False (and no change) when that sign-in is no longer live.
    virtual bool changePassword(const std::string &accountId, const SaltedSecret &auth,
                                const std::string &protectedDek, const std::string &sessionId,
                                const StoredRefreshToken &next, int64_t now)
        = 0;

    /// Appends a changeset and answers its cursor, unless the account's sync data would then pass
    /// `quotaBytes`: then nothing is stored and nothing answered.
    virtual std::optional<int64_t> appendChangeset(const std::string &accountId, const std::string &deviceId,
                                                   const std::string &ciphertext, int64_t now, int64_t quotaBytes)
        = 0;
    /// Up to `limit` changesets after `after` in cursor order, leaving out `excludeDevice`'s.
    virtual std::vector<ChangesetItem> changesetsAfter(const std::string &accountId, int64_t after,
                                                       const std::optional<std::string> &excludeDevice, int limit)
        = 0;
    /// How many changesets lie after `cursor`.
    virtual int64_t changesetCountAfter(const std::string &accountId, int64_t cursor) = 0;
    /// The account's cursor bounds and sync bytes.
    virtual SyncBounds syncBounds(const std::string &accountId) = 0;
    /// In one step: stores a snapshot covering `cursor` unless one covering it or a later cursor is
    /// stored, keeps the newest `keep` snapshots, and once `keep` are kept deletes the changesets
    /// the oldest kept one covers (raising the GC floor to its cursor). Nothing changes when the
    /// account's sync data would afterwards pass `quotaBytes`.
    virtual SnapshotOutcome storeSnapshot(const std::string &accountId, const std::string &deviceId, int64_t cursor,
                                          const std::string &ciphertext, int64_t now, int keep, int64_t quotaBytes)
        = 0;
    /// The newest snapshot, or with `before` the newest whose cursor is below it.
    virtual std::optional<SnapshotRecord> newestSnapshot(const std::string &accountId, std::optional<int64_t> before)
        = 0;

    /// Replaces the account's settings text.
    virtual void putSettings(const std::string &accountId, const std::string &settings) = 0;
    /// The account's settings text.
    virtual std::optional<std::string> settings(const std::string &accountId) = 0;

    /// Adds or replaces (same kind and item id) a blob entry unless the account's stored bytes
    /// would then pass `quotaBytes`.
    virtual PutBlobResult putBlob(const std::string &accountId, const BlobEntry &entry, int64_t quotaBytes) = 0;
    /// One blob entry.
    virtual std::optional<BlobEntry> blob(const std::string &accountId, BlobKind kind, const std::string &itemId) = 0;
    /// The account's entries of one kind, oldest first.
    virtual std::vector<BlobEntry> blobs(const std::string &accountId, BlobKind kind) = 0;
    /// Removes an entry; answers its body's file id.
    virtual std::optional<std::string> removeBlob(const std::string &accountId, BlobKind kind,
                                                  const std::string &itemId)
        = 0;
    /// Bytes of all the account's blobs.
    virtual int64_t storedBytes(const std::string &accountId) = 0;

    /// Keeps a piece of feedback.
    virtual void addFeedback(const std::string &accountId, const FeedbackRecord &feedback, int64_t now) = 0;
    /// Records a cloud-processing run.
    virtual void addUsage(const std::string &accountId, const UsageRecord &usage, int64_t now) = 0;
    /// Seconds charged to the account in a month.
    virtual int64_t usedSeconds(const std::string &accountId, const std::string &month) = 0;
    /// The newest `limit` transcription runs of every account, for the time estimates.
    virtual std::vector<UsageRecord> recentTranscriptions(int limit) = 0;
};

} // namespace orvane::server
