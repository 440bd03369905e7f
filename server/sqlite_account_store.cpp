/*
 * Keeps sign-ins, one-time codes, sync data, blob records, feedback and usage in one SQLite
 * database reached through a single connection. The constructor sets up the connection and brings
 * the schema up to date before other calls run. Methods that lock m_mutex hold it to their end,
 * while helpers such as blobFilesOf, addSyncBytes and those ending in Locked take no lock and rely
 * on the caller's. Work of several statements runs in a SqliteTransaction, and an early return
 * without commit() is how a method gives up its changes. Sync data is metered by the running
 * counter accounts.sync_bytes, which has to change together with the changesets and snapshots
 * rows. Files behind blobs are not touched here: methods that drop or replace blob rows hand the
 * file ids back to the caller.
 */
#include "sqlite_account_store.h"

#include "service_error.h"

namespace orvane::server {

namespace {

// Runs at each start, so every statement is IF NOT EXISTS. That leaves an existing table as it is,
// which means a new column also needs an upgrade step. The cursor is numbered across all accounts,
// so one account sees rising numbers with gaps, and AUTOINCREMENT keeps the number of a deleted
// changeset from coming back. The codes table has no reference to accounts, so a code can exist
// for an email without an account and does not cascade.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  auth_salt BLOB NOT NULL,
  auth_digest BLOB NOT NULL,
  recovery_salt BLOB,
  recovery_digest BLOB,
  protected_dek TEXT NOT NULL,
  protected_dek_recovery TEXT NOT NULL,
  kdf_params_json TEXT NOT NULL,
  sync_epoch TEXT NOT NULL,
  last_cursor INTEGER NOT NULL DEFAULT 0,
  gc_floor INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  sync_bytes INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS codes(
  email TEXT PRIMARY KEY,
  salt BLOB NOT NULL,
  digest BLOB NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts_left INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS refresh_tokens(
  digest BLOB PRIMARY KEY,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  session_id TEXT NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS refresh_tokens_session ON refresh_tokens(account_id, session_id);
CREATE TABLE IF NOT EXISTS sessions(
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  session_id TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  PRIMARY KEY(account_id, session_id));
CREATE INDEX IF NOT EXISTS sessions_expiry ON sessions(expires_at);
CREATE INDEX IF NOT EXISTS refresh_tokens_expiry ON refresh_tokens(expires_at);
CREATE TABLE IF NOT EXISTS changesets(
  cursor INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  ciphertext TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS changesets_account ON changesets(account_id, cursor);
CREATE TABLE IF NOT EXISTS snapshots(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id TEXT NOT NULL,
  covering_cursor INTEGER NOT NULL,
  ciphertext TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS snapshots_account ON snapshots(account_id, covering_cursor);
CREATE TABLE IF NOT EXISTS settings(
  account_id TEXT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  settings TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS blobs(
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  kind TEXT NOT NULL,
  item_id TEXT NOT NULL,
  note_id TEXT NOT NULL,
  size INTEGER NOT NULL,
  file_id TEXT NOT NULL UNIQUE,
  created_at INTEGER NOT NULL DEFAULT (unixepoch()),
  PRIMARY KEY(account_id, kind, item_id));
CREATE TABLE IF NOT EXISTS feedback(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  category TEXT NOT NULL,
  message TEXT NOT NULL,
  app_version TEXT,
  platform TEXT,
  diagnostic_log TEXT,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS usage(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  month TEXT NOT NULL,
  kind TEXT NOT NULL,
  mode TEXT NOT NULL,
  seconds INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  prep_ms INTEGER NOT NULL,
  work_ms INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS usage_account_month ON usage(account_id, month);
)sql";

// Stored in the file as user_version. Raise it together with a new upgrade step whenever kSchema
// changes an existing table.
constexpr int64_t kSchemaVersion = 2;

/// From the first schema: sign-ins become rows of their own (those holding a refresh token stay
/// signed in), and each account keeps the bytes of its sync data.
constexpr const char *kUpgradeFrom1 = R"sql(
ALTER TABLE accounts ADD COLUMN sync_bytes INTEGER NOT NULL DEFAULT 0;
UPDATE accounts SET sync_bytes =
  (SELECT coalesce(sum(length(CAST(ciphertext AS BLOB))), 0) FROM changesets WHERE account_id = accounts.id)
  + (SELECT coalesce(sum(length(CAST(ciphertext AS BLOB))), 0) FROM snapshots WHERE account_id = accounts.id);
INSERT OR IGNORE INTO sessions(account_id, session_id, expires_at)
  SELECT account_id, session_id, max(expires_at) FROM refresh_tokens GROUP BY account_id, session_id;
)sql";

// The order is a contract with readAccount, which reads these columns by position, from 0 for id
// to 9 for sync_epoch. The names are unqualified, so none of them may also exist in sessions,
// which accountOfLiveSession joins.
constexpr const char *kAccountColumns
    = "id, email, auth_salt, auth_digest, recovery_salt, recovery_digest, protected_dek, "
      "protected_dek_recovery, kdf_params_json, sync_epoch";

// Gives the text stored in blobs.kind, which is part of that table's primary key. Changing a word
// here would make existing rows impossible to find.
const char *kindName(BlobKind kind)
{
    // Any kind other than Audio is stored as an attachment, so a further enum value would need its
    // own case to stay distinct.
    return kind == BlobKind::Audio ? "audio" : "attachment";
}

// Fills two neighbouring parameters, the salt at saltIndex and the digest right after it, so the
// SQL must list them in that order. The caller's next free index is saltIndex + 2.
void bindSecret(SqliteStatement &statement, int saltIndex, const SaltedSecret &secret)
{
    if (secret.isSet()) {
        statement.bindBlob(saltIndex, secret.salt);
        statement.bindBlob(saltIndex + 1, secret.digest);
    } else {
        // An unset secret becomes NULL in both columns. The recovery columns accept that;
        // auth_salt and auth_digest are NOT NULL, so an account cannot be written without a
        // sign-in secret.
        statement.bindOptional(saltIndex, std::nullopt);
        statement.bindOptional(saltIndex + 1, std::nullopt);
    }
}

} // namespace

// Opens the database, sets up the connection and then creates or upgrades the schema in one
// transaction, so a failed upgrade leaves the old schema with its old version number.
SqliteAccountStore::SqliteAccountStore(const std::filesystem::path &file)
    : m_db(file)
{
    m_db.exec("PRAGMA journal_mode=WAL");
    // In WAL mode NORMAL syncs at checkpoints rather than at each commit: a power cut may lose the
    // latest commits but does not corrupt the file.
    m_db.exec("PRAGMA synchronous=NORMAL");
    // SQLite keeps enforcement as a setting of the connection, not of the file. Without this line
    // ON DELETE CASCADE does nothing, and deleteAccount would leave rows behind.
    m_db.exec("PRAGMA foreign_keys=ON");
    SqliteTransaction transaction(m_db);
    // Stays 0 for a new file, since SQLite starts user_version at 0.
    int64_t version = 0;
    {
        // The inner block ends the life of this statement before the schema is changed.
        auto statement = m_db.prepare("PRAGMA user_version");
        if (statement.step())
            version = statement.intColumn(0);
    }
    // Stops before any schema statement runs, so a file with a higher version is left with its
    // schema and number as they were.
    if (version > kSchemaVersion)
        throw StartupError("the database was written by a newer version of the service");
    // Must run before the upgrade, which fills the sessions table that this creates in a version 1
    // file.
    m_db.exec(kSchema);
    // Only version 1 needs this: a new file already has sync_bytes from kSchema, and adding the
    // column twice would fail. A session whose refresh tokens expire at 100 and 200 becomes one
    // sessions row expiring at 200.
    if (version == 1)
        m_db.exec(kUpgradeFrom1);
    m_db.exec("PRAGMA user_version=" + std::to_string(kSchemaVersion));
    transaction.commit();
}

// Steps a bound statement once and turns its row into a record; no row gives nullopt. The
// statement must select exactly kAccountColumns, in that order.
std::optional<AccountRecord> SqliteAccountStore::readAccount(SqliteStatement &statement)
{
    if (!statement.step())
        return std::nullopt;
    AccountRecord account;
    account.id = statement.textColumn(0);
    account.email = statement.textColumn(1);
    account.credentials.auth = {statement.textColumn(2), statement.textColumn(3)};
    // bindSecret writes salt and digest together or not at all, so testing the digest alone is
    // enough. With NULL the recovery secret keeps its unset default.
    if (!statement.isNull(5))
        account.credentials.recovery = {statement.textColumn(4), statement.textColumn(5)};
    account.credentials.protectedDek = statement.textColumn(6);
    account.credentials.protectedDekRecovery = statement.textColumn(7);
    account.credentials.kdfParamsJson = statement.textColumn(8);
    account.syncEpoch = statement.textColumn(9);
    return account;
}

// The comparison is SQLite's default, byte for byte, so an address in other letter case is another
// account. Callers have to pass the same spelling that was used to create it.
std::optional<AccountRecord> SqliteAccountStore::accountByEmail(const std::string &email)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE email = ?");
    statement.bind(1, email);
    return readAccount(statement);
}

std::optional<AccountRecord> SqliteAccountStore::accountById(const std::string &accountId)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?");
    statement.bind(1, accountId);
    return readAccount(statement);
}

// Returns false when the email is taken, without writing. The test and the insert share the lock
// and the transaction, so two sign-ups for one address cannot both pass. A repeated id is not
// tested for and would run into the primary key.
bool SqliteAccountStore::createAccount(const AccountRecord &account, int64_t now)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    auto exists = m_db.prepare("SELECT 1 FROM accounts WHERE email = ?");
    exists.bind(1, account.email);
    if (exists.step())
        return false;
    // last_cursor, gc_floor and sync_bytes are left out and start at their default of 0.
    auto insert = m_db.prepare(
        "INSERT INTO accounts(id, email, auth_salt, auth_digest, recovery_salt, recovery_digest, protected_dek, "
        "protected_dek_recovery, kdf_params_json, sync_epoch, created_at) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    const AccountCredentials &c = account.credentials;
    insert.bind(1, account.id).bind(2, account.email);
    // Each call uses two parameters: 3 and 4 for the sign-in secret, 5 and 6 for recovery. That is
    // why the next bind starts at 7.
    bindSecret(insert, 3, c.auth);
    bindSecret(insert, 5, c.recovery);
    insert.bind(7, c.protectedDek).bind(8, c.protectedDekRecovery).bind(9, c.kdfParamsJson);
    insert.bind(10, account.syncEpoch).bind(11, now);
    insert.run();
    transaction.commit();
    return true;
}

// Takes no lock, so the caller must hold m_mutex. It has to be called before the blob rows are
// deleted, since the file ids are found nowhere else in the database.
std::vector<std::string> SqliteAccountStore::blobFilesOf(const std::string &accountId)
{
    std::vector<std::string> files;
    auto statement = m_db.prepare("SELECT file_id FROM blobs WHERE account_id = ?");
    statement.bind(1, accountId);
    while (statement.step())
        files.push_back(statement.textColumn(0));
    return files;
}

// Gives an existing account new credentials and a new epoch, and drops its sign-ins, sync data,
// settings and blob rows. Returns the file ids of the dropped blobs, or nullopt when no account
// has this email; an empty list means the account had no blobs.
std::optional<std::vector<std::string>> SqliteAccountStore::resetAccount(const std::string &email,
                                                                         const AccountCredentials &credentials,
                                                                         const std::string &newEpoch)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    auto find = m_db.prepare("SELECT id FROM accounts WHERE email = ?");
    find.bind(1, email);
    if (!find.step())
        return std::nullopt;
    const std::string accountId = find.textColumn(0);
    // Read first, because the loop below deletes the rows that name the files.
    std::vector<std::string> files = blobFilesOf(accountId);
    // Table names cannot be bound as parameters, so they come from this fixed list. The account
    // row itself survives and nothing cascades, so a new table with account data must be added
    // here if a reset should clear it. Usage and feedback are not listed: seconds used this month
    // still count after a reset.
    for (const char *table : {"refresh_tokens", "sessions", "changesets", "snapshots", "settings", "blobs"}) {
        auto remove = m_db.prepare(std::string("DELETE FROM ") + table + " WHERE account_id = ?");
        remove.bind(1, accountId);
        remove.run();
    }
    // sync_bytes returns to 0 because both tables it measures were just emptied. last_cursor is
    // not touched.
    auto update = m_db.prepare(
        "UPDATE accounts SET auth_salt = ?, auth_digest = ?, recovery_salt = ?, recovery_digest = ?, "
        "protected_dek = ?, protected_dek_recovery = ?, kdf_params_json = ?, sync_epoch = ?, gc_floor = 0, "
        "sync_bytes = 0 WHERE id = ?");
    bindSecret(update, 1, credentials.auth);
    bindSecret(update, 3, credentials.recovery);
    update.bind(5, credentials.protectedDek).bind(6, credentials.protectedDekRecovery);
    update.bind(7, credentials.kdfParamsJson).bind(8, newEpoch).bind(9, accountId);
    update.run();
    transaction.commit();
    return files;
}

// Replaces the recovery secret and the key text that belongs to it in one statement, so the two
// cannot get out of step. An unset secret clears the salt and digest. An unknown account id
// changes nothing and reports nothing.
void SqliteAccountStore::setRecovery(const std::string &accountId, const SaltedSecret &recovery,
                                     const std::string &protectedDekRecovery)
{
    std::lock_guard lock(m_mutex);
    auto update = m_db.prepare(
        "UPDATE accounts SET recovery_salt = ?, recovery_digest = ?, protected_dek_recovery = ? WHERE id = ?");
    bindSecret(update, 1, recovery);
    update.bind(3, protectedDekRecovery).bind(4, accountId);
    update.run();
}

// Deletes the account and returns the file ids of its blobs for the caller to deal with. An
// unknown id deletes nothing and gives an empty list.
std::vector<std::string> SqliteAccountStore::deleteAccount(const std::string &accountId)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    std::vector<std::string> files = blobFilesOf(accountId);
    // Codes are keyed by email and have no foreign key, so the cascade does not reach them. The
    // email has to be read while the account row still exists.
    auto email = m_db.prepare("SELECT email FROM accounts WHERE id = ?");
    email.bind(1, accountId);
    if (email.step()) {
        auto codes = m_db.prepare("DELETE FROM codes WHERE email = ?");
        codes.bind(1, email.textColumn(0));
        codes.run();
    }
    // Every other table cascades from the account row.
    auto remove = m_db.prepare("DELETE FROM accounts WHERE id = ?");
    remove.bind(1, accountId);
    remove.run();
    transaction.commit();
    return files;
}

// Keeps at most one code per email. A new code overwrites the old one along with its expiry and
// its attempt count, so the earlier code stops matching at once.
void SqliteAccountStore::putCode(const std::string &email, const CodeRecord &code)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("INSERT INTO codes(email, salt, digest, expires_at, attempts_left) VALUES(?,?,?,?,?) "
                                  "ON CONFLICT(email) DO UPDATE SET salt = excluded.salt, digest = excluded.digest, "
                                  "expires_at = excluded.expires_at, attempts_left = excluded.attempts_left");
    statement.bind(1, email);
    bindSecret(statement, 2, code.code);
    statement.bind(4, code.expiresAt).bind(5, int64_t(code.attemptsLeft));
    statement.run();
}

// Returns the stored row as it is, even when it has expired or has no attempts left; the caller
// has to compare both fields.
std::optional<CodeRecord> SqliteAccountStore::code(const std::string &email)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("SELECT salt, digest, expires_at, attempts_left FROM codes WHERE email = ?");
    statement.bind(1, email);
    if (!statement.step())
        return std::nullopt;
    CodeRecord record;
    record.code = {statement.textColumn(0), statement.textColumn(1)};
    record.expiresAt = statement.intColumn(2);
    record.attemptsLeft = static_cast<int>(statement.intColumn(3));
    return record;
}

// Counts down in a single UPDATE, so attempts made at the same time are each counted. The
// attempts_left > 0 condition stops the count at 0; the row stays until takeCode, putCode or
// deleteAccount changes it.
void SqliteAccountStore::spendCodeAttempt(const std::string &email)
{
    std::lock_guard lock(m_mutex);
    auto statement
        = m_db.prepare("UPDATE codes SET attempts_left = attempts_left - 1 WHERE email = ? AND attempts_left > 0");
    statement.bind(1, email);
    statement.run();
}

// Uses up the code by deleting it and reports whether there was one. When two requests present the
// same code, only the one whose DELETE removed the row gets true.
bool SqliteAccountStore::takeCode(const std::string &email)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("DELETE FROM codes WHERE email = ?");
    statement.bind(1, email);
    statement.run();
    // Has to be read under the same lock as the DELETE, since the connection is shared and another
    // write would replace the count.
    return m_db.changes() == 1;
}

// Stores the token and creates or extends its session. The caller must hold m_mutex and an open
// transaction, or a failure between the two writes could leave a token without a session.
void SqliteAccountStore::addRefreshTokenLocked(const std::string &accountId, const std::string &sessionId,
                                                 const StoredRefreshToken &token)
{
    auto insert
        = m_db.prepare("INSERT INTO refresh_tokens(digest, account_id, session_id, expires_at) VALUES(?,?,?,?)");
    insert.bindBlob(1, token.digest).bind(2, accountId).bind(3, sessionId).bind(4, token.expiresAt);
    insert.run();
    // A sign-in lives as long as its newest refresh token.
    auto extend = m_db.prepare("INSERT INTO sessions(account_id, session_id, expires_at) VALUES(?,?,?) "
                               "ON CONFLICT(account_id, session_id) DO UPDATE SET "
                               "expires_at = max(expires_at, excluded.expires_at)");
    // The later expiry wins: a session lasting until 500 stays at 500 when the token expires at
    // 400, and moves to 600 when it expires at 600.
    extend.bind(1, accountId).bind(2, sessionId).bind(3, token.expiresAt);
    extend.run();
}

void SqliteAccountStore::startSession(const std::string &accountId, const std::string &sessionId,
                                      const StoredRefreshToken &token)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    addRefreshTokenLocked(accountId, sessionId, token);
    transaction.commit();
}

// Finds the account only while the given session exists and expires after now; a session expiring
// exactly at now is already over. Because the row is looked up on each call, ending a session
// takes effect with the next one.
std::optional<AccountRecord> SqliteAccountStore::accountOfLiveSession(const std::string &accountId,
                                                                      const std::string &sessionId, int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare(std::string("SELECT ") + kAccountColumns
                                  + " FROM accounts JOIN sessions ON sessions.account_id = accounts.id "
                                    "WHERE accounts.id = ? AND sessions.session_id = ? AND sessions.expires_at > ?");
    statement.bind(1, accountId).bind(2, sessionId).bind(3, now);
    return readAccount(statement);
}

// Trades a refresh token for the next one in the same session. Returns nullopt for an unknown
// token, an expired one, or one whose session is gone; otherwise the account and session it
// belonged to.
std::optional<RefreshGrant> SqliteAccountStore::rotateRefreshToken(const std::string &digest,
                                                                   const StoredRefreshToken &next, int64_t now)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    auto find = m_db.prepare("SELECT account_id, session_id, expires_at FROM refresh_tokens WHERE digest = ?");
    find.bindBlob(1, digest);
    if (!find.step())
        return std::nullopt;
    RefreshGrant grant{find.textColumn(0), find.textColumn(1)};
    // Kept in a variable because the token row is deleted before the expiry is judged.
    const int64_t expiresAt = find.intColumn(2);
    // A refresh token works once: it goes whatever the outcome.
    auto remove = m_db.prepare("DELETE FROM refresh_tokens WHERE digest = ?");
    remove.bindBlob(1, digest);
    remove.run();
    // Tokens and sign-ins nobody came back for would otherwise stay forever.
    for (const char *table : {"refresh_tokens", "sessions"}) {
        // Clears expired rows of all accounts, not just this one. An expired session goes here
        // too, and the check below then finds no row for it.
        auto expired = m_db.prepare(std::string("DELETE FROM ") + table + " WHERE expires_at <= ?");
        expired.bind(1, now);
        expired.run();
    }
    auto live = m_db.prepare("SELECT 1 FROM sessions WHERE account_id = ? AND session_id = ? AND expires_at > ?");
    live.bind(1, grant.accountId).bind(2, grant.sessionId).bind(3, now);
    // Both must be live: the token by its own expiry and the session by its row. A token that
    // outlived its session is refused.
    const bool usable = expiresAt > now && live.step();
    if (usable)
        addRefreshTokenLocked(grant.accountId, grant.sessionId, next);
    // Commits on the refused path as well. Returning earlier would bring the spent token back and
    // undo the clearing of expired rows.
    transaction.commit();
    if (!usable)
        return std::nullopt;
    return grant;
}

// Deletes the session together with all its refresh tokens, so none of them can be traded
// afterwards. The caller holds m_mutex and the transaction that keeps the two deletes together.
void SqliteAccountStore::endSessionLocked(const std::string &accountId, const std::string &sessionId)
{
    for (const char *table : {"refresh_tokens", "sessions"}) {
        auto remove = m_db.prepare(std::string("DELETE FROM ") + table + " WHERE account_id = ? AND session_id = ?");
        remove.bind(1, accountId).bind(2, sessionId);
        remove.run();
    }
}

void SqliteAccountStore::endSession(const std::string &accountId, const std::string &sessionId)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    endSessionLocked(accountId, sessionId);
    transaction.commit();
}

// Ends the session that a refresh token belongs to, for a caller that has only the token's digest.
// Expiry is not checked, so an expired token that is still stored works too. Returns false when
// the digest is unknown.
bool SqliteAccountStore::endSessionOfRefreshToken(const std::string &digest)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    auto find = m_db.prepare("SELECT account_id, session_id FROM refresh_tokens WHERE digest = ?");
    find.bindBlob(1, digest);
    if (!find.step())
        return false;
    endSessionLocked(find.textColumn(0), find.textColumn(1));
    transaction.commit();
    return true;
}

// Replaces the sign-in secret and the key text protected with it, then signs out all other
// sessions and gives the calling one a new refresh token. Returns false, with nothing changed,
// when the calling session is not live. The recovery columns are left alone.
bool SqliteAccountStore::changePassword(const std::string &accountId, const SaltedSecret &auth,
                                        const std::string &protectedDek, const std::string &sessionId,
                                        const StoredRefreshToken &next, int64_t now)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    auto live = m_db.prepare("SELECT 1 FROM sessions WHERE account_id = ? AND session_id = ? AND expires_at > ?");
    live.bind(1, accountId).bind(2, sessionId).bind(3, now);
    if (!live.step())
        return false;
    auto update = m_db.prepare("UPDATE accounts SET auth_salt = ?, auth_digest = ?, protected_dek = ? WHERE id = ?");
    bindSecret(update, 1, auth);
    update.bind(3, protectedDek).bind(4, accountId);
    update.run();
    // Removes the calling session's tokens too, so the old ones stop working there as well. This
    // has to come before the new token is added below, or it would be deleted with them.
    auto tokens = m_db.prepare("DELETE FROM refresh_tokens WHERE account_id = ?");
    tokens.bind(1, accountId);
    tokens.run();
    // The calling session keeps its row, so requests made under the same session id go on working.
    auto others = m_db.prepare("DELETE FROM sessions WHERE account_id = ? AND session_id <> ?");
    others.bind(1, accountId).bind(2, sessionId);
    others.run();
    addRefreshTokenLocked(accountId, sessionId, next);
    transaction.commit();
    return true;
}

// Reads the running counter of changeset and snapshot bytes; blobs are counted apart, in
// storedBytesLocked. A missing account throws, so a quota check can't pass for an account that
// doesn't exist.
int64_t SqliteAccountStore::syncBytesLocked(const std::string &accountId)
{
    auto statement = m_db.prepare("SELECT sync_bytes FROM accounts WHERE id = ?");
    statement.bind(1, accountId);
    if (!statement.step())
        throw StoreError("no such account");
    return statement.intColumn(0);
}

// Shifts the counter; negative values take bytes off. Call it in the transaction that adds or
// removes the rows, with m_mutex held, or the counter drifts from the data.
void SqliteAccountStore::addSyncBytes(const std::string &accountId, int64_t bytes)
{
    auto update = m_db.prepare("UPDATE accounts SET sync_bytes = sync_bytes + ? WHERE id = ?");
    update.bind(1, bytes).bind(2, accountId);
    update.run();
}

// Adds a changeset and returns its cursor, or nullopt when it would go over the quota. Filling the
// quota exactly is allowed: with 900 bytes stored and a quota of 1000, 100 bytes fit and 101 do
// not.
std::optional<int64_t> SqliteAccountStore::appendChangeset(const std::string &accountId, const std::string &deviceId,
                                                           const std::string &ciphertext, int64_t now,
                                                           int64_t quotaBytes)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    const auto size = static_cast<int64_t>(ciphertext.size());
    if (syncBytesLocked(accountId) + size > quotaBytes)
        return std::nullopt;
    auto insert = m_db.prepare("INSERT INTO changesets(account_id, device_id, ciphertext, created_at) VALUES(?,?,?,?)");
    insert.bind(1, accountId).bind(2, deviceId).bind(3, ciphertext).bind(4, now);
    insert.run();
    // The cursor column is the rowid of changesets, so this is the new cursor. It must be read
    // before another insert on the connection.
    const int64_t cursor = m_db.lastInsertRowId();
    // last_cursor is kept on the account because the changeset itself may later be collected,
    // after which max(cursor) would no longer tell it.
    auto update = m_db.prepare("UPDATE accounts SET last_cursor = ?, sync_bytes = sync_bytes + ? WHERE id = ?");
    update.bind(1, cursor).bind(2, size).bind(3, accountId);
    update.run();
    transaction.commit();
    return cursor;
}

// Returns up to limit changesets in cursor order, starting just past after. A caller pages by
// passing the last cursor it got: with cursors 6, 7 and 9 and a limit of 2, after 5 gives 6 and 7,
// and after 7 gives 9.
std::vector<ChangesetItem> SqliteAccountStore::changesetsAfter(const std::string &accountId, int64_t after,
                                                               const std::optional<std::string> &excludeDevice,
                                                               int limit)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("SELECT cursor, ciphertext FROM changesets WHERE account_id = ?1 AND cursor > ?2 "
                                  "AND (?3 IS NULL OR device_id <> ?3) ORDER BY cursor LIMIT ?4");
    // A missing excludeDevice binds NULL, which makes the ?3 IS NULL branch true and lets
    // changesets of all devices through. The numbered parameters allow ?3 to be used twice with
    // one bind.
    statement.bind(1, accountId).bind(2, after).bindOptional(3, excludeDevice).bind(4, int64_t(limit));
    std::vector<ChangesetItem> items;
    while (statement.step())
        items.push_back({statement.intColumn(0), statement.textColumn(1)});
    return items;
}

// Counts changesets of all devices, so the number can be higher than what changesetsAfter returns
// when a device is excluded.
int64_t SqliteAccountStore::changesetCountAfter(const std::string &accountId, int64_t cursor)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("SELECT count(*) FROM changesets WHERE account_id = ? AND cursor > ?");
    statement.bind(1, accountId).bind(2, cursor);
    // The result needs no check, as count(*) gives one row even when nothing matches.
    statement.step();
    return statement.intColumn(0);
}

// Reads the four values in one statement, so they describe the same moment. Without a snapshot
// newestSnapshot is 0; for an unknown account the result keeps the defaults of SyncBounds.
SyncBounds SqliteAccountStore::syncBounds(const std::string &accountId)
{
    std::lock_guard lock(m_mutex);
    auto statement
        = m_db.prepare("SELECT last_cursor, gc_floor, (SELECT coalesce(max(covering_cursor), 0) FROM snapshots "
                       "WHERE account_id = accounts.id), sync_bytes FROM accounts WHERE id = ?");
    statement.bind(1, accountId);
    SyncBounds bounds;
    if (statement.step()) {
        bounds.lastCursor = statement.intColumn(0);
        bounds.gcFloor = statement.intColumn(1);
        bounds.newestSnapshot = statement.intColumn(2);
        bounds.storedBytes = statement.intColumn(3);
    }
    return bounds;
}

// Stores a snapshot, keeps the newest ones up to keep, and collects the changesets that the oldest
// kept snapshot covers. With keep at 2 and snapshots at 10 and 20, storing one at 30 drops the one
// at 10, deletes changesets up to 20 and sets gc_floor to 20. Stale and OverQuota both leave the
// data as it was.
SnapshotOutcome SqliteAccountStore::storeSnapshot(const std::string &accountId, const std::string &deviceId,
                                                  int64_t cursor, const std::string &ciphertext, int64_t now, int keep,
                                                  int64_t quotaBytes)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    auto newest = m_db.prepare("SELECT coalesce(max(covering_cursor), 0) FROM snapshots WHERE account_id = ?");
    newest.bind(1, accountId);
    newest.step();
    // A snapshot must reach further than the newest one. With none stored the limit is 0, so a
    // cursor of 0 is stale as well.
    if (cursor <= newest.intColumn(0))
        return SnapshotOutcome::Stale;

    auto insert = m_db.prepare(
        "INSERT INTO snapshots(account_id, device_id, covering_cursor, ciphertext, created_at) VALUES(?,?,?,?,?)");
    insert.bind(1, accountId).bind(2, deviceId).bind(3, cursor).bind(4, ciphertext).bind(5, now);
    insert.run();
    addSyncBytes(accountId, static_cast<int64_t>(ciphertext.size()));

    auto kept = m_db.prepare(
        "SELECT id, covering_cursor FROM snapshots WHERE account_id = ? ORDER BY covering_cursor DESC, id DESC "
        "LIMIT ?");
    kept.bind(1, accountId).bind(2, int64_t(keep));
    int count = 0;
    int64_t oldestId = 0;
    int64_t oldestCursor = 0;
    // Rows come newest first, so after the loop the two variables describe the oldest snapshot to
    // be kept.
    while (kept.step()) {
        ++count;
        oldestId = kept.intColumn(0);
        oldestCursor = kept.intColumn(1);
    }
    // With fewer snapshots than keep there is nothing to drop, and the changesets stay too.
    if (count >= keep) {
        constexpr const char *older
            = "FROM snapshots WHERE account_id = ?1 AND (covering_cursor < ?2 OR (covering_cursor = ?2 AND id < ?3))";
        // The size is measured before the DELETE, with the same condition, so the counter falls by
        // exactly what is removed. The cast to BLOB makes length() count bytes, as
        // ciphertext.size() does, where on TEXT it would count characters.
        auto size = m_db.prepare(std::string("SELECT coalesce(sum(length(CAST(ciphertext AS BLOB))), 0) ") + older);
        size.bind(1, accountId).bind(2, oldestCursor).bind(3, oldestId);
        size.step();
        addSyncBytes(accountId, -size.intColumn(0));
        auto remove = m_db.prepare(std::string("DELETE ") + older);
        remove.bind(1, accountId).bind(2, oldestCursor).bind(3, oldestId);
        remove.run();

        // The changesets the oldest kept snapshot covers are no longer needed by anyone.
        auto floor = m_db.prepare("SELECT gc_floor FROM accounts WHERE id = ?");
        floor.bind(1, accountId);
        // The floor only moves up. When it is already at this snapshot, the changesets below it
        // were collected earlier.
        if (floor.step() && floor.intColumn(0) < oldestCursor) {
            auto covered = m_db.prepare("SELECT coalesce(sum(length(CAST(ciphertext AS BLOB))), 0) FROM changesets "
                                        "WHERE account_id = ? AND cursor <= ?");
            covered.bind(1, accountId).bind(2, oldestCursor);
            covered.step();
            addSyncBytes(accountId, -covered.intColumn(0));
            auto collect = m_db.prepare("DELETE FROM changesets WHERE account_id = ? AND cursor <= ?");
            collect.bind(1, accountId).bind(2, oldestCursor);
            collect.run();
            // Records how far changesets are gone, which syncBounds reports as gcFloor. It is
            // raised in the transaction that deletes them, so the two always agree.
            auto raise = m_db.prepare("UPDATE accounts SET gc_floor = ? WHERE id = ?");
            raise.bind(1, oldestCursor).bind(2, accountId);
            raise.run();
        }
    }
    // Checked last, so the space freed above counts in the snapshot's favour. With keep at 1, a
    // quota of 100 and 90 bytes stored, 40 in the old snapshot and 50 in covered changesets, a new
    // snapshot of 45 ends at 45 and fits, though 90 + 45 alone would not.
    if (syncBytesLocked(accountId) > quotaBytes)
        return SnapshotOutcome::OverQuota;
    transaction.commit();
    return SnapshotOutcome::Stored;
}

// Returns the snapshot with the highest covering cursor, or with before set, the highest one
// strictly below it. With snapshots at 10 and 20, before 20 gives the one at 10, and before 10
// gives nullopt; a caller can step back this way.
std::optional<SnapshotRecord> SqliteAccountStore::newestSnapshot(const std::string &accountId,
                                                                 std::optional<int64_t> before)
{
    std::lock_guard lock(m_mutex);
    auto statement
        = m_db.prepare("SELECT covering_cursor, ciphertext FROM snapshots WHERE account_id = ?1 "
                       "AND (?2 IS NULL OR covering_cursor < ?2) ORDER BY covering_cursor DESC, id DESC LIMIT 1");
    statement.bind(1, accountId);
    if (before)
        statement.bind(2, *before);
    else
        statement.bindOptional(2, std::nullopt);
    if (!statement.step())
        return std::nullopt;
    return SnapshotRecord{statement.intColumn(0), statement.textColumn(1)};
}

// Replaces the whole text; nothing is merged, so the last writer wins.
void SqliteAccountStore::putSettings(const std::string &accountId, const std::string &settings)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("INSERT INTO settings(account_id, settings) VALUES(?,?) "
                                  "ON CONFLICT(account_id) DO UPDATE SET settings = excluded.settings");
    statement.bind(1, accountId).bind(2, settings);
    statement.run();
}

// nullopt means that nothing was stored since the account was created or last reset, which differs
// from a stored empty text.
std::optional<std::string> SqliteAccountStore::settings(const std::string &accountId)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("SELECT settings FROM settings WHERE account_id = ?");
    statement.bind(1, accountId);
    if (!statement.step())
        return std::nullopt;
    return statement.textColumn(0);
}

// Adds up the blob sizes of both kinds on each call, with no counter to keep in step. The caller
// holds m_mutex.
int64_t SqliteAccountStore::storedBytesLocked(const std::string &accountId)
{
    auto statement = m_db.prepare("SELECT coalesce(sum(size), 0) FROM blobs WHERE account_id = ?");
    statement.bind(1, accountId);
    statement.step();
    return statement.intColumn(0);
}

// Records a blob, replacing the one with the same kind and item id. When stored is true,
// replacedFile names the file the row pointed to before, which no row refers to any more.
PutBlobResult SqliteAccountStore::putBlob(const std::string &accountId, const BlobEntry &entry, int64_t quotaBytes)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    PutBlobResult result;
    int64_t replacedSize = 0;
    auto existing = m_db.prepare("SELECT file_id, size FROM blobs WHERE account_id = ? AND kind = ? AND item_id = ?");
    existing.bind(1, accountId).bind(2, kindName(entry.kind)).bind(3, entry.itemId);
    if (existing.step()) {
        result.replacedFile = existing.textColumn(0);
        replacedSize = existing.intColumn(1);
    }
    // The blob being replaced is taken off first. With 80 bytes stored, 30 of them in the old
    // blob, and a quota of 100, a new one of 45 gives 95 and fits.
    if (storedBytesLocked(accountId) - replacedSize + entry.size > quotaBytes) {
        // The old row stays, so its file is still in use. Reporting it as replaced could make the
        // caller delete it.
        result.replacedFile.reset();
        return result;
    }
    // A replaced blob gets a new created_at and so moves to the end of the list from blobs(). The
    // conflict clause covers only the primary key: a file_id already used by another row still
    // fails as a duplicate.
    auto upsert = m_db.prepare(
        "INSERT INTO blobs(account_id, kind, item_id, note_id, size, file_id) VALUES(?,?,?,?,?,?) "
        "ON CONFLICT(account_id, kind, item_id) DO UPDATE SET note_id = excluded.note_id, size = excluded.size, "
        "file_id = excluded.file_id, created_at = unixepoch()");
    upsert.bind(1, accountId).bind(2, kindName(entry.kind)).bind(3, entry.itemId).bind(4, entry.noteId);
    upsert.bind(5, entry.size).bind(6, entry.fileId);
    upsert.run();
    transaction.commit();
    result.stored = true;
    return result;
}

std::optional<BlobEntry> SqliteAccountStore::blob(const std::string &accountId, BlobKind kind,
                                                  const std::string &itemId)
{
    std::lock_guard lock(m_mutex);
    auto statement
        = m_db.prepare("SELECT note_id, size, file_id FROM blobs WHERE account_id = ? AND kind = ? AND item_id = ?");
    statement.bind(1, accountId).bind(2, kindName(kind)).bind(3, itemId);
    if (!statement.step())
        return std::nullopt;
    return BlobEntry{kind, itemId, statement.textColumn(0), statement.intColumn(1), statement.textColumn(2)};
}

// Lists one kind, oldest first. created_at counts whole seconds, so rowid settles the order of
// blobs stored within the same second.
std::vector<BlobEntry> SqliteAccountStore::blobs(const std::string &accountId, BlobKind kind)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("SELECT item_id, note_id, size, file_id FROM blobs WHERE account_id = ? AND kind = ? "
                                  "ORDER BY created_at, rowid");
    statement.bind(1, accountId).bind(2, kindName(kind));
    std::vector<BlobEntry> entries;
    while (statement.step())
        entries.push_back(BlobEntry{kind, statement.textColumn(0), statement.textColumn(1), statement.intColumn(2),
                                    statement.textColumn(3)});
    return entries;
}

// Deletes the row and learns its file id in the same statement, so no separate lookup is needed.
// nullopt means there was no such blob.
std::optional<std::string> SqliteAccountStore::removeBlob(const std::string &accountId, BlobKind kind,
                                                          const std::string &itemId)
{
    std::lock_guard lock(m_mutex);
    auto statement
        = m_db.prepare("DELETE FROM blobs WHERE account_id = ? AND kind = ? AND item_id = ? RETURNING file_id");
    statement.bind(1, accountId).bind(2, kindName(kind)).bind(3, itemId);
    if (!statement.step())
        return std::nullopt;
    std::string file = statement.textColumn(0);
    // The file id is copied out first, because SQLite's column values do not outlast the current
    // row. A DELETE with RETURNING stops at its row, and its implicit transaction ends only when
    // the statement finishes.
    statement.run();
    return file;
}

int64_t SqliteAccountStore::storedBytes(const std::string &accountId)
{
    std::lock_guard lock(m_mutex);
    return storedBytesLocked(accountId);
}

void SqliteAccountStore::addFeedback(const std::string &accountId, const FeedbackRecord &feedback, int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare(
        "INSERT INTO feedback(account_id, category, message, app_version, platform, diagnostic_log, created_at) "
        "VALUES(?,?,?,?,?,?,?)");
    statement.bind(1, accountId).bind(2, feedback.category).bind(3, feedback.message);
    // Details that were not given are stored as NULL, which keeps them apart from empty text.
    statement.bindOptional(4, feedback.appVersion).bindOptional(5, feedback.platform);
    statement.bindOptional(6, feedback.diagnosticLog).bind(7, now);
    statement.run();
}

// Adds a row per use rather than raising a total, so usedSeconds can sum a month and
// recentTranscriptions can still show single runs.
void SqliteAccountStore::addUsage(const std::string &accountId, const UsageRecord &usage, int64_t now)
{
    std::lock_guard lock(m_mutex);
    auto statement
        = m_db.prepare("INSERT INTO usage(account_id, month, kind, mode, seconds, bytes, prep_ms, work_ms, created_at) "
                       "VALUES(?,?,?,?,?,?,?,?,?)");
    statement.bind(1, accountId).bind(2, usage.month).bind(3, usage.kind).bind(4, usage.mode);
    statement.bind(5, usage.seconds).bind(6, usage.bytes).bind(7, usage.prepMs).bind(8, usage.workMs).bind(9, now);
    statement.run();
}

// Sums all kinds and modes of the month, and gives 0 when there are none. The month is compared as
// text, so it must be written the same way as in addUsage.
int64_t SqliteAccountStore::usedSeconds(const std::string &accountId, const std::string &month)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare("SELECT coalesce(sum(seconds), 0) FROM usage WHERE account_id = ? AND month = ?");
    statement.bind(1, accountId).bind(2, month);
    statement.step();
    return statement.intColumn(0);
}

// Returns the newest runs first and across all accounts, without saying whose they were. Ordering
// by id follows the order of insertion, even when several rows share a created_at.
std::vector<UsageRecord> SqliteAccountStore::recentTranscriptions(int limit)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_db.prepare(
        "SELECT month, kind, mode, seconds, bytes, prep_ms, work_ms FROM usage WHERE kind = 'transcribe' "
        "ORDER BY id DESC LIMIT ?");
    statement.bind(1, int64_t(limit));
    std::vector<UsageRecord> records;
    while (statement.step())
        records.push_back(UsageRecord{statement.textColumn(0), statement.textColumn(1), statement.textColumn(2),
                                      statement.intColumn(3), statement.intColumn(4), statement.intColumn(5),
                                      statement.intColumn(6)});
    return records;
}

} // namespace orvane::server
