/*
 * Keeps accounts, sign-ins, one-time codes, sync data, blob records, feedback and usage in
 * PostgreSQL. The constructor prepares the schema, and each method then runs its SQL through
 * m_pool: read for plain queries, write for changes whose callback leaves the commit alone,
 * transact where the callback calls commit itself and may return early without it. Methods that
 * check something before changing an account's sign-ins, sync data or blobs first lock its
 * accounts row, which makes them take turns. The sync totals kept in that row (last_cursor,
 * gc_floor, sync_bytes) are changed under the same lock as the rows they describe.
 */
#include "postgres_account_store.h"

#include "service_error.h"

namespace orvane::server {

namespace {

// The constructor writes this number into an empty service_schema table and refuses to start when
// the stored number is higher: with 1 here, a stored 2 stops the service and a stored 1 passes.
constexpr int64_t kSchemaVersion = 1;

/// Taken while the schema is created or checked, so that processes starting together take turns.
constexpr int64_t kSchemaLock = 0x4f7276616e65; // "Orvane"

// Runs at every start, so each statement has to be harmless when its object already exists. IF NOT
// EXISTS leaves an existing table as it is, which means a column added to the text here does not
// reach a database that already has that table. codes has no reference to accounts, so a code can
// be stored for an email without an account. sync_bytes is a running total of the ciphertext bytes
// in changesets and snapshots, while blob sizes are summed from their rows when needed.
constexpr const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS service_schema(version integer NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
  id text PRIMARY KEY,
  email text NOT NULL UNIQUE,
  auth_salt bytea NOT NULL,
  auth_digest bytea NOT NULL,
  recovery_salt bytea,
  recovery_digest bytea,
  protected_dek text NOT NULL,
  protected_dek_recovery text NOT NULL,
  kdf_params_json text NOT NULL,
  sync_epoch text NOT NULL,
  last_cursor bigint NOT NULL DEFAULT 0,
  gc_floor bigint NOT NULL DEFAULT 0,
  sync_bytes bigint NOT NULL DEFAULT 0,
  created_at bigint NOT NULL);
CREATE TABLE IF NOT EXISTS codes(
  email text PRIMARY KEY,
  salt bytea NOT NULL,
  digest bytea NOT NULL,
  expires_at bigint NOT NULL,
  attempts_left integer NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  account_id text NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  session_id text NOT NULL,
  expires_at bigint NOT NULL,
  PRIMARY KEY(account_id, session_id));
CREATE INDEX IF NOT EXISTS sessions_expiry ON sessions(expires_at);
CREATE TABLE IF NOT EXISTS refresh_tokens(
  digest bytea PRIMARY KEY,
  account_id text NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  session_id text NOT NULL,
  expires_at bigint NOT NULL);
CREATE INDEX IF NOT EXISTS refresh_tokens_session ON refresh_tokens(account_id, session_id);
CREATE INDEX IF NOT EXISTS refresh_tokens_expiry ON refresh_tokens(expires_at);
CREATE TABLE IF NOT EXISTS changesets(
  account_id text NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  cursor bigint NOT NULL,
  device_id text NOT NULL,
  ciphertext text NOT NULL,
  created_at bigint NOT NULL,
  PRIMARY KEY(account_id, cursor));
CREATE TABLE IF NOT EXISTS snapshots(
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  account_id text NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_id text NOT NULL,
  covering_cursor bigint NOT NULL,
  ciphertext text NOT NULL,
  created_at bigint NOT NULL);
CREATE INDEX IF NOT EXISTS snapshots_account ON snapshots(account_id, covering_cursor);
CREATE TABLE IF NOT EXISTS settings(
  account_id text PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  settings text NOT NULL);
CREATE SEQUENCE IF NOT EXISTS blob_order;
CREATE TABLE IF NOT EXISTS blobs(
  account_id text NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  kind text NOT NULL,
  item_id text NOT NULL,
  note_id text NOT NULL,
  size bigint NOT NULL,
  file_id text NOT NULL UNIQUE,
  stored_order bigint NOT NULL DEFAULT nextval('blob_order'),
  PRIMARY KEY(account_id, kind, item_id));
CREATE TABLE IF NOT EXISTS feedback(
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  account_id text NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  category text NOT NULL,
  message text NOT NULL,
  app_version text,
  platform text,
  diagnostic_log text,
  created_at bigint NOT NULL);
CREATE INDEX IF NOT EXISTS feedback_account ON feedback(account_id);
CREATE TABLE IF NOT EXISTS usage(
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  account_id text NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  month text NOT NULL,
  kind text NOT NULL,
  mode text NOT NULL,
  seconds bigint NOT NULL,
  bytes bigint NOT NULL,
  prep_ms bigint NOT NULL,
  work_ms bigint NOT NULL,
  created_at bigint NOT NULL);
CREATE INDEX IF NOT EXISTS usage_account_month ON usage(account_id, month);
)sql";

// accountOf reads these columns by position, 0 to 9, so a change of order or number has to be made
// in both places. The names are unqualified and accountOfLiveSession joins sessions, so a name
// that sessions also has, such as expires_at, would make that query ambiguous.
constexpr const char *kAccountColumns
    = "id, email, auth_salt, auth_digest, recovery_salt, recovery_digest, protected_dek, "
      "protected_dek_recovery, kdf_params_json, sync_epoch";

// The returned words are stored in blobs.kind and are part of its primary key, so rows written
// under one word are not found under another. Any kind other than Audio maps to "attachment".
const char *kindName(BlobKind kind)
{
    return kind == BlobKind::Audio ? "audio" : "attachment";
}

/// Binds a salted secret as two parameters (salt, digest), both NULL when it is unset.
PostgresParams &secret(PostgresParams &params, const SaltedSecret &value)
{
    if (value.isSet())
        return params.bytes(value.salt).bytes(value.digest);
    // Two NULLs keep the later parameter numbers in place whether or not the secret is set. Only
    // the recovery columns accept them: auth_salt, auth_digest and the two columns of codes are
    // NOT NULL, so an unset secret there makes the statement fail.
    return params.null().null();
}

// Turns the first row of a kAccountColumns query into a record, or gives nullopt when there is no
// row. Looking at row 0 is enough because the callers select by the unique id or email, and the
// join with sessions is narrowed to one primary key.
std::optional<AccountRecord> accountOf(const PostgresResult &result)
{
    if (result.rows() == 0)
        return std::nullopt;
    AccountRecord account;
    account.id = result.text(0, 0);
    account.email = result.text(0, 1);
    account.credentials.auth = {result.bytes(0, 2), result.bytes(0, 3)};
    // Testing the digest alone is enough, as secret() writes salt and digest together or leaves
    // both NULL. With NULLs the record keeps its default recovery secret.
    if (!result.isNull(0, 5))
        account.credentials.recovery = {result.bytes(0, 4), result.bytes(0, 5)};
    account.credentials.protectedDek = result.text(0, 6);
    account.credentials.protectedDekRecovery = result.text(0, 7);
    account.credentials.kdfParamsJson = result.text(0, 8);
    account.syncEpoch = result.text(0, 9);
    return account;
}

/// Locks the account's row until the transaction ends: the account's writers take turns from here.
/// False when there is no such account.
bool lockAccount(PostgresTransaction &transaction, const std::string &accountId)
{
    // NO KEY UPDATE conflicts with itself and with the FOR UPDATE of deleteAccount, but not with
    // the key-share lock that a foreign key check takes. Feedback and usage rows can therefore
    // still be inserted for the account while another transaction holds this lock.
    return transaction.exec("SELECT 1 FROM accounts WHERE id = $1 FOR NO KEY UPDATE", PostgresParams().text(accountId))
               .rows()
        == 1;
}

// Has to run before the blobs rows are deleted in the same transaction, since the file ids are
// found nowhere else in the database.
std::vector<std::string> blobFilesOf(PostgresTransaction &transaction, const std::string &accountId)
{
    const auto result = transaction.exec("SELECT file_id FROM blobs WHERE account_id = $1",
                                         PostgresParams().text(accountId));
    std::vector<std::string> files;
    for (int row = 0; row < result.rows(); ++row)
        files.push_back(result.text(row, 0));
    return files;
}

// The expiry moment itself counts as expired: with expires_at 1000 the session is live at 999 and
// not at 1000. sweepExpired uses the exact opposite condition, so it does not remove a session
// that this check accepts. The answer holds until commit only if the account was locked first.
bool sessionIsLive(PostgresTransaction &transaction, const std::string &accountId, const std::string &sessionId,
                   int64_t now)
{
    return transaction
               .exec("SELECT 1 FROM sessions WHERE account_id = $1 AND session_id = $2 AND expires_at > $3",
                     PostgresParams().text(accountId).text(sessionId).integer(now))
               .rows()
        == 1;
}

// Serves both a new sign-in and the renewal of an existing one, because the session row is
// inserted or, if present, extended. The expiry only moves forward: a session ending at 500 stays
// at 500 when a token ending at 400 is added, and moves to 600 with a token ending at 600. A
// digest that is already stored breaks the primary key and fails the statement. The caller locks
// the account and commits.
void addRefreshToken(PostgresTransaction &transaction, const std::string &accountId, const std::string &sessionId,
                     const StoredRefreshToken &token)
{
    transaction.exec("INSERT INTO refresh_tokens(digest, account_id, session_id, expires_at) VALUES($1, $2, $3, $4)",
                     PostgresParams().bytes(token.digest).text(accountId).text(sessionId).integer(token.expiresAt));
    // A sign-in lives as long as its newest refresh token.
    transaction.exec("INSERT INTO sessions(account_id, session_id, expires_at) VALUES($1, $2, $3) "
                     "ON CONFLICT(account_id, session_id) DO UPDATE SET "
                     "expires_at = greatest(sessions.expires_at, excluded.expires_at)",
                     PostgresParams().text(accountId).text(sessionId).integer(token.expiresAt));
}

// Tokens refer to accounts but not to sessions, so deleting the session row would leave its tokens
// behind; both deletes are needed. The caller holds the account lock and commits.
void endSessionIn(PostgresTransaction &transaction, const std::string &accountId, const std::string &sessionId)
{
    const auto params = PostgresParams().text(accountId).text(sessionId);
    transaction.exec("DELETE FROM refresh_tokens WHERE account_id = $1 AND session_id = $2", params);
    transaction.exec("DELETE FROM sessions WHERE account_id = $1 AND session_id = $2", params);
}

/// Deletes rows whose time is up, of any account, leaving alone rows that others are changing.
void sweepExpired(PostgresTransaction &transaction, int64_t now)
{
    // Each call removes at most 1000 rows per table, which bounds the extra work put on the
    // refresh that triggers it; what is left waits for later calls. SKIP LOCKED matters because
    // the rows may belong to accounts this transaction has not locked, and waiting for them could
    // end in a deadlock.
    const auto params = PostgresParams().integer(now);
    transaction.exec("DELETE FROM refresh_tokens WHERE digest IN (SELECT digest FROM refresh_tokens "
                     "WHERE expires_at <= $1 LIMIT 1000 FOR UPDATE SKIP LOCKED)",
                     params);
    transaction.exec("DELETE FROM sessions WHERE (account_id, session_id) IN (SELECT account_id, session_id "
                     "FROM sessions WHERE expires_at <= $1 LIMIT 1000 FOR UPDATE SKIP LOCKED)",
                     params);
}

} // namespace

PostgresAccountStore::PostgresAccountStore(const std::string &url)
    : m_pool([&url] {
        // The check runs inside the initializer so that it comes before the pool is constructed
        // from the url.
        checkPostgresUrl(url);
        return url;
    }())
{
    m_pool.transact([](PostgresTransaction &transaction) {
        // The advisory lock belongs to the transaction and is released when it ends. It has to
        // come before the script, because two sessions running CREATE TABLE IF NOT EXISTS for the
        // same table at once can still collide and fail.
        transaction.exec("SELECT pg_advisory_xact_lock($1)", PostgresParams().integer(kSchemaLock));
        transaction.connection().execScript(kSchema);
        // max() over an empty table gives one row holding NULL, so a fresh database shows up as
        // isNull(0, 0) and not as zero rows.
        const auto version = transaction.exec("SELECT max(version) FROM service_schema");
        // Throwing here skips the commit, and PostgreSQL keeps DDL inside the transaction, so the
        // script above is not committed to a database with a higher version.
        if (!version.isNull(0, 0) && version.integer(0, 0) > kSchemaVersion)
            throw StartupError("the database was written by a newer version of the service");
        if (version.isNull(0, 0))
            transaction.exec("INSERT INTO service_schema(version) VALUES($1)",
                             PostgresParams().integer(kSchemaVersion));
        transaction.commit();
    });
}

// Compares the email exactly as given; no method here changes its case or spacing, so callers have
// to use the same form for storing and for looking up.
std::optional<AccountRecord> PostgresAccountStore::accountByEmail(const std::string &email)
{
    return m_pool.read([&](PostgresConnection &connection) {
        return accountOf(connection.exec(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE email = $1",
                                         PostgresParams().text(email)));
    });
}

std::optional<AccountRecord> PostgresAccountStore::accountById(const std::string &accountId)
{
    return m_pool.read([&](PostgresConnection &connection) {
        return accountOf(connection.exec(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = $1",
                                         PostgresParams().text(accountId)));
    });
}

// Returns false when the email is already taken and changes nothing then. Of two simultaneous
// calls with one email, the unique constraint lets one insert and the other sees zero affected
// rows, so no lookup is needed beforehand. Only the email conflict is absorbed: a duplicate id
// still fails as an error. The cursor, floor and byte total start at their column defaults of 0.
bool PostgresAccountStore::createAccount(const AccountRecord &account, int64_t now)
{
    return m_pool.write([&](PostgresTransaction &transaction) {
        const AccountCredentials &c = account.credentials;
        PostgresParams params;
        params.text(account.id).text(account.email);
        // Each secret fills two parameters, so auth becomes $3 and $4 and recovery $5 and $6; the
        // bind order has to follow the numbering in the INSERT.
        secret(params, c.auth);
        secret(params, c.recovery);
        params.text(c.protectedDek).text(c.protectedDekRecovery).text(c.kdfParamsJson).text(account.syncEpoch);
        params.integer(now);
        return transaction
                   .exec("INSERT INTO accounts(id, email, auth_salt, auth_digest, recovery_salt, recovery_digest, "
                         "protected_dek, protected_dek_recovery, kdf_params_json, sync_epoch, created_at) "
                         "VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) ON CONFLICT(email) DO NOTHING",
                         params)
                   .affected()
            == 1;
    });
}

// Gives an existing account new credentials and a new sync epoch and empties its synced data, all
// in one transaction. Returns the file ids its blobs had, or nullopt when the email has no
// account; an account without blobs gives an empty list instead. The id, email and creation time
// stay, and so do feedback and usage, so seconds already used in a month still count.
std::optional<std::vector<std::string>> PostgresAccountStore::resetAccount(const std::string &email,
                                                                           const AccountCredentials &credentials,
                                                                           const std::string &newEpoch)
{
    return m_pool.transact([&](PostgresTransaction &transaction) -> std::optional<std::vector<std::string>> {
        // Locks the row while looking it up, in the same mode as lockAccount, so a push or sign-in
        // under way finishes before the deletes below and a later one waits for the commit.
        const auto found = transaction.exec("SELECT id FROM accounts WHERE email = $1 FOR NO KEY UPDATE",
                                            PostgresParams().text(email));
        if (found.rows() == 0)
            return std::nullopt;
        const std::string accountId = found.text(0, 0);
        std::vector<std::string> files = blobFilesOf(transaction, accountId);
        // A table name cannot be bound as a parameter, so it is joined into the text; the names
        // come from this fixed list only.
        for (const char *table : {"refresh_tokens", "sessions", "changesets", "snapshots", "settings", "blobs"})
            transaction.exec(std::string("DELETE FROM ") + table + " WHERE account_id = $1",
                             PostgresParams().text(accountId));
        PostgresParams params;
        secret(params, credentials.auth);
        secret(params, credentials.recovery);
        params.text(credentials.protectedDek).text(credentials.protectedDekRecovery).text(credentials.kdfParamsJson);
        params.text(newEpoch).text(accountId);
        // last_cursor is left out on purpose of the reset values: if it was 40, the first
        // changeset after the reset gets 41, so a cursor from before is not handed out again.
        // gc_floor and sync_bytes go back to 0 because the changesets and snapshots they describe
        // were deleted above.
        transaction.exec("UPDATE accounts SET auth_salt = $1, auth_digest = $2, recovery_salt = $3, "
                         "recovery_digest = $4, protected_dek = $5, protected_dek_recovery = $6, kdf_params_json = $7, "
                         "sync_epoch = $8, gc_floor = 0, sync_bytes = 0 WHERE id = $9",
                         params);
        transaction.commit();
        return files;
    });
}

// An unset secret clears recovery by writing NULL to both columns, which accountOf reads back as
// no recovery secret. The wrapped key text is replaced in the same statement, so the two cannot
// get out of step. An unknown account id matches no row and passes silently.
void PostgresAccountStore::setRecovery(const std::string &accountId, const SaltedSecret &recovery,
                                       const std::string &protectedDekRecovery)
{
    m_pool.write([&](PostgresTransaction &transaction) {
        PostgresParams params;
        secret(params, recovery);
        params.text(protectedDekRecovery).text(accountId);
        transaction.exec("UPDATE accounts SET recovery_salt = $1, recovery_digest = $2, protected_dek_recovery = $3 "
                         "WHERE id = $4",
                         params);
    });
}

// Returns the file ids of the blobs whose rows disappear with the account. An unknown id gives an
// empty list, which looks the same as an account that had no blobs.
std::vector<std::string> PostgresAccountStore::deleteAccount(const std::string &accountId)
{
    return m_pool.transact([&](PostgresTransaction &transaction) {
        // FOR UPDATE is the strong lock the DELETE below needs anyway. It also blocks foreign key
        // checks, so no other transaction can add a blob row between the listing of files and the
        // delete.
        const auto email = transaction.exec("SELECT email FROM accounts WHERE id = $1 FOR UPDATE",
                                            PostgresParams().text(accountId));
        std::vector<std::string> files = blobFilesOf(transaction, accountId);
        // codes is tied to the email and not to the account, so no cascade reaches it and the row
        // has to be removed by hand, while the email can still be read.
        if (email.rows() == 1)
            transaction.exec("DELETE FROM codes WHERE email = $1", PostgresParams().text(email.text(0, 0)));
        // Every other table cascades from the account row.
        transaction.exec("DELETE FROM accounts WHERE id = $1", PostgresParams().text(accountId));
        transaction.commit();
        return files;
    });
}

// There is one code per email. A new one overwrites salt, digest, expiry and attempts together, so
// the earlier code stops matching and its remaining attempts do not carry over.
void PostgresAccountStore::putCode(const std::string &email, const CodeRecord &code)
{
    m_pool.write([&](PostgresTransaction &transaction) {
        PostgresParams params;
        params.text(email);
        secret(params, code.code);
        params.integer(code.expiresAt).integer(code.attemptsLeft);
        transaction.exec("INSERT INTO codes(email, salt, digest, expires_at, attempts_left) VALUES($1, $2, $3, $4, $5) "
                         "ON CONFLICT(email) DO UPDATE SET salt = excluded.salt, digest = excluded.digest, "
                         "expires_at = excluded.expires_at, attempts_left = excluded.attempts_left",
                         params);
    });
}

// Returns the stored row even when it has expired or has no attempts left; the caller compares
// expiresAt and attemptsLeft itself.
std::optional<CodeRecord> PostgresAccountStore::code(const std::string &email)
{
    return m_pool.read([&](PostgresConnection &connection) -> std::optional<CodeRecord> {
        const auto result = connection.exec(
            "SELECT salt, digest, expires_at, attempts_left FROM codes WHERE email = $1", PostgresParams().text(email));
        if (result.rows() == 0)
            return std::nullopt;
        CodeRecord record;
        record.code = {result.bytes(0, 0), result.bytes(0, 1)};
        record.expiresAt = result.integer(0, 2);
        // The column is a 32-bit integer, so the narrowing loses nothing.
        record.attemptsLeft = static_cast<int>(result.integer(0, 3));
        return record;
    });
}

// The subtraction happens inside the UPDATE, so two simultaneous wrong tries take 3 down to 1 and
// neither is lost. The count stops at 0 and the row stays, and an email without a code is ignored.
void PostgresAccountStore::spendCodeAttempt(const std::string &email)
{
    m_pool.write([&](PostgresTransaction &transaction) {
        transaction.exec("UPDATE codes SET attempts_left = attempts_left - 1 WHERE email = $1 AND attempts_left > 0",
                         PostgresParams().text(email));
    });
}

// Deleting is what claims the code: of two simultaneous calls one removes the row and gets true,
// the other finds nothing and gets false. Expiry and attempts are not looked at, so they have to
// be checked through code() before.
bool PostgresAccountStore::takeCode(const std::string &email)
{
    return m_pool.write([&](PostgresTransaction &transaction) {
        return transaction.exec("DELETE FROM codes WHERE email = $1", PostgresParams().text(email)).affected() == 1;
    });
}

// Locks the account so that the new sign-in falls wholly before or wholly after a password change,
// which deletes the other sessions. The result of the lock can be ignored: without an account row,
// the foreign key of refresh_tokens rejects the insert.
void PostgresAccountStore::startSession(const std::string &accountId, const std::string &sessionId,
                                        const StoredRefreshToken &token)
{
    m_pool.transact([&](PostgresTransaction &transaction) {
        lockAccount(transaction, accountId);
        addRefreshToken(transaction, accountId, sessionId, token);
        transaction.commit();
    });
}

// Checks the session and loads the account in one query, so the two cannot disagree. Unknown
// account, ended session and expired session all give the same nullopt.
std::optional<AccountRecord> PostgresAccountStore::accountOfLiveSession(const std::string &accountId,
                                                                        const std::string &sessionId, int64_t now)
{
    return m_pool.read([&](PostgresConnection &connection) {
        return accountOf(
            connection.exec(std::string("SELECT ") + kAccountColumns
                                + " FROM accounts JOIN sessions ON sessions.account_id = accounts.id "
                                  "WHERE accounts.id = $1 AND sessions.session_id = $2 AND sessions.expires_at > $3",
                            PostgresParams().text(accountId).text(sessionId).integer(now)));
    });
}

// Trades a refresh token for a new one in the same session. Returns nullopt when the token is
// unknown, already used, expired or belongs to a session that is no longer live; next is stored
// only on success.
std::optional<RefreshGrant> PostgresAccountStore::rotateRefreshToken(const std::string &digest,
                                                                     const StoredRefreshToken &next, int64_t now)
{
    return m_pool.transact([&](PostgresTransaction &transaction) -> std::optional<RefreshGrant> {
        // This read takes no lock and only finds which account to lock. What it saw may be out of
        // date by the time the lock is granted, so the DELETE below reads the token's data again.
        const auto owner = transaction.exec("SELECT account_id FROM refresh_tokens WHERE digest = $1",
                                            PostgresParams().bytes(digest));
        if (owner.rows() == 0)
            return std::nullopt;
        // The account first, as every writer of its sign-ins takes it: a password change cannot
        // end this sign-in between the check below and the new token.
        lockAccount(transaction, owner.text(0, 0));
        // A refresh token works once: it goes whatever the outcome, and only one caller gets it.
        const auto taken = transaction.exec(
            "DELETE FROM refresh_tokens WHERE digest = $1 RETURNING account_id, session_id, expires_at",
            PostgresParams().bytes(digest));
        // Reached when another caller used the same token, or its session was ended, while this
        // one waited for the account lock. Nothing has been changed yet, so there is nothing to
        // commit.
        if (taken.rows() == 0)
            return std::nullopt;
        const RefreshGrant grant{taken.text(0, 0), taken.text(0, 1)};
        const int64_t expiresAt = taken.integer(0, 2);
        // Tokens and sign-ins nobody came back for would otherwise stay forever.
        sweepExpired(transaction, now);
        // Both conditions are needed. A session can outlive one of its tokens, because its expiry
        // follows the newest, so a live session does not prove this token is still valid. The
        // sweep just before may have deleted this very session if it had expired, and the check
        // then fails just as it would have on the expiry.
        const bool usable = expiresAt > now && sessionIsLive(transaction, grant.accountId, grant.sessionId, now);
        if (usable)
            addRefreshToken(transaction, grant.accountId, grant.sessionId, next);
        // Commits before looking at the outcome, so a token that turned out unusable stays spent
        // and the swept rows stay deleted. Returning earlier for that case would leave the
        // deletion uncommitted.
        transaction.commit();
        if (!usable)
            return std::nullopt;
        return grant;
    });
}

// Ending a session that does not exist deletes nothing and is no error, so the call can be
// repeated.
void PostgresAccountStore::endSession(const std::string &accountId, const std::string &sessionId)
{
    m_pool.transact([&](PostgresTransaction &transaction) {
        lockAccount(transaction, accountId);
        endSessionIn(transaction, accountId, sessionId);
        transaction.commit();
    });
}

// Ends the whole sign-in the token belongs to, with every other token of that session. An expired
// token still works for this as long as its row exists; false means the digest is not stored.
bool PostgresAccountStore::endSessionOfRefreshToken(const std::string &digest)
{
    return m_pool.transact([&](PostgresTransaction &transaction) {
        const auto owner = transaction.exec("SELECT account_id, session_id FROM refresh_tokens WHERE digest = $1",
                                            PostgresParams().bytes(digest));
        if (owner.rows() == 0)
            return false;
        // If the token is rotated between the lookup and this lock, its replacement carries the
        // same session id, so deleting by session removes the new token as well.
        lockAccount(transaction, owner.text(0, 0));
        endSessionIn(transaction, owner.text(0, 0), owner.text(0, 1));
        transaction.commit();
        return true;
    });
}

// Replaces the password secret and the key text that goes with it, and leaves the recovery fields
// and the sync epoch alone. The session making the change survives with next as its only refresh
// token, while the other sessions end. Returns false, with nothing changed, when the account is
// missing or the session is not live.
bool PostgresAccountStore::changePassword(const std::string &accountId, const SaltedSecret &auth,
                                          const std::string &protectedDek, const std::string &sessionId,
                                          const StoredRefreshToken &next, int64_t now)
{
    return m_pool.transact([&](PostgresTransaction &transaction) {
        // The lock comes first so that the session cannot be ended by another transaction between
        // the check and the updates.
        if (!lockAccount(transaction, accountId) || !sessionIsLive(transaction, accountId, sessionId, now))
            return false;
        PostgresParams params;
        secret(params, auth);
        params.text(protectedDek).text(accountId);
        transaction.exec("UPDATE accounts SET auth_salt = $1, auth_digest = $2, protected_dek = $3 WHERE id = $4",
                         params);
        // Takes the current session's old tokens too, so it has to run before addRefreshToken, or
        // next would be deleted with them.
        transaction.exec("DELETE FROM refresh_tokens WHERE account_id = $1", PostgresParams().text(accountId));
        transaction.exec("DELETE FROM sessions WHERE account_id = $1 AND session_id <> $2",
                         PostgresParams().text(accountId).text(sessionId));
        addRefreshToken(transaction, accountId, sessionId, next);
        transaction.commit();
        return true;
    });
}

// Returns the cursor given to the changeset, or nullopt when it does not fit the quota. An unknown
// account throws instead, so callers can tell the two apart.
std::optional<int64_t> PostgresAccountStore::appendChangeset(const std::string &accountId,
                                                             const std::string &deviceId,
                                                             const std::string &ciphertext, int64_t now,
                                                             int64_t quotaBytes)
{
    return m_pool.transact([&](PostgresTransaction &transaction) -> std::optional<int64_t> {
        // The row lock makes the account's pushes take turns: each takes the next cursor and commits
        // before the next one reads it, so cursors grow in commit order and a puller never skips one.
        const auto account
            = transaction.exec("SELECT sync_bytes, last_cursor FROM accounts WHERE id = $1 FOR NO KEY UPDATE",
                               PostgresParams().text(accountId));
        if (account.rows() == 0)
            throw StoreError("no such account");
        const auto size = static_cast<int64_t>(ciphertext.size());
        // Reaching the quota exactly is allowed: with 900 bytes stored and a quota of 1000, 100
        // more bytes are accepted and 101 are refused. Only ciphertext bytes count, for changesets
        // and snapshots together, and nothing has been written yet at this point.
        if (account.integer(0, 0) + size > quotaBytes)
            return std::nullopt;
        // The next cursor comes from the account row and not from max(cursor) in changesets,
        // because storeSnapshot deletes old changesets and their numbers would be handed out
        // again. A new account starts at 1.
        const int64_t cursor = account.integer(0, 1) + 1;
        transaction.exec("INSERT INTO changesets(account_id, cursor, device_id, ciphertext, created_at) "
                         "VALUES($1, $2, $3, $4, $5)",
                         PostgresParams().text(accountId).integer(cursor).text(deviceId).text(ciphertext).integer(now));
        // Cursor and byte total are updated in the same transaction as the insert; otherwise the
        // next push would try the same cursor and hit the primary key, or the total would drift
        // from the rows.
        transaction.exec("UPDATE accounts SET last_cursor = $2, sync_bytes = sync_bytes + $3 WHERE id = $1",
                         PostgresParams().text(accountId).integer(cursor).integer(size));
        transaction.commit();
        return cursor;
    });
}

// Returns one page in cursor order; the next page starts after the last cursor returned.
// Changesets of the excluded device leave gaps, so an empty page does not mean that after equals
// the account's last cursor.
std::vector<ChangesetItem> PostgresAccountStore::changesetsAfter(const std::string &accountId, int64_t after,
                                                                 const std::optional<std::string> &excludeDevice,
                                                                 int limit)
{
    return m_pool.read([&](PostgresConnection &connection) {
        // The ::text cast gives $3 a type, which PostgreSQL cannot work out from IS NULL alone.
        // When no device is excluded the parameter is NULL and the device condition drops out.
        const auto result = connection.exec(
            "SELECT cursor, ciphertext FROM changesets WHERE account_id = $1 AND cursor > $2 "
            "AND ($3::text IS NULL OR device_id <> $3) ORDER BY cursor LIMIT $4",
            PostgresParams().text(accountId).integer(after).optionalText(excludeDevice).integer(limit));
        std::vector<ChangesetItem> items;
        for (int row = 0; row < result.rows(); ++row)
            items.push_back({result.integer(row, 0), result.text(row, 1)});
        return items;
    });
}

// Counts the changesets of all devices, so the number can be larger than what changesetsAfter
// returns with a device excluded.
int64_t PostgresAccountStore::changesetCountAfter(const std::string &accountId, int64_t cursor)
{
    return m_pool.read([&](PostgresConnection &connection) {
        return connection
            .exec("SELECT count(*) FROM changesets WHERE account_id = $1 AND cursor > $2",
                  PostgresParams().text(accountId).integer(cursor))
            .integer(0, 0);
    });
}

SyncBounds PostgresAccountStore::syncBounds(const std::string &accountId)
{
    return m_pool.read([&](PostgresConnection &connection) {
        // One statement reads the four values from the same state of the database, so a push or
        // snapshot committed in between cannot mix old and new numbers. The column order has to
        // match the fields of SyncBounds filled below; an unknown account leaves the default
        // bounds.
        const auto result = connection.exec(
            "SELECT last_cursor, gc_floor, (SELECT coalesce(max(covering_cursor), 0) FROM snapshots "
            "WHERE account_id = accounts.id), sync_bytes FROM accounts WHERE id = $1",
            PostgresParams().text(accountId));
        SyncBounds bounds;
        if (result.rows() == 1)
            bounds = {result.integer(0, 0), result.integer(0, 1), result.integer(0, 2), result.integer(0, 3)};
        return bounds;
    });
}

// Adds a snapshot, drops those beyond the newest keep, then drops the changesets that the oldest
// remaining one covers. Everything happens under the account lock and is committed only if the
// resulting total fits the quota. An unknown account throws.
SnapshotOutcome PostgresAccountStore::storeSnapshot(const std::string &accountId, const std::string &deviceId,
                                                    int64_t cursor, const std::string &ciphertext, int64_t now,
                                                    int keep, int64_t quotaBytes)
{
    return m_pool.transact([&](PostgresTransaction &transaction) {
        const auto account
            = transaction.exec("SELECT sync_bytes, gc_floor FROM accounts WHERE id = $1 FOR NO KEY UPDATE",
                               PostgresParams().text(accountId));
        if (account.rows() == 0)
            throw StoreError("no such account");
        int64_t bytes = account.integer(0, 0);
        int64_t gcFloor = account.integer(0, 1);
        const auto newest = transaction.exec(
            "SELECT coalesce(max(covering_cursor), 0) FROM snapshots WHERE account_id = $1",
            PostgresParams().text(accountId));
        // Each new snapshot has to cover more than the newest one, so an equal cursor is stale as
        // well. With no snapshot yet the newest counts as 0, which makes a first snapshot at
        // cursor 0 stale.
        if (cursor <= newest.integer(0, 0))
            return SnapshotOutcome::Stale;

        transaction.exec("INSERT INTO snapshots(account_id, device_id, covering_cursor, ciphertext, created_at) "
                         "VALUES($1, $2, $3, $4, $5)",
                         PostgresParams().text(accountId).text(deviceId).integer(cursor).text(ciphertext).integer(now));
        // The new bytes are added before the pruning and compared with the quota after it, so a
        // snapshot that replaces older data is judged by what remains.
        bytes += static_cast<int64_t>(ciphertext.size());

        // This list already includes the row just inserted. Its last row is the oldest snapshot to
        // keep.
        const auto kept = transaction.exec("SELECT id, covering_cursor FROM snapshots WHERE account_id = $1 "
                                           "ORDER BY covering_cursor DESC, id DESC LIMIT $2",
                                           PostgresParams().text(accountId).integer(keep));
        // With fewer than keep snapshots nothing is pruned. For keep 2, stored snapshots at 10 and
        // 20 and a new one at 30, the list is 30, 20: the snapshot at 10 goes, then the changesets
        // up to 20, and the floor becomes 20. keep > 0 is needed because LIMIT 0 returns no rows,
        // and the reads below would then ask for row -1.
        if (kept.rows() >= keep && keep > 0) {
            const int64_t oldestId = kept.integer(kept.rows() - 1, 0);
            const int64_t oldestCursor = kept.integer(kept.rows() - 1, 1);
            // The delete reports the size of each removed row, so the total drops by exactly what
            // went, without a separate query. octet_length counts bytes, as ciphertext.size() does
            // on the way in; length would count characters. Rows with an equal cursor are told
            // apart by id, matching the sort order above.
            bytes -= transaction
                         .exec("WITH gone AS (DELETE FROM snapshots WHERE account_id = $1 AND (covering_cursor < $2 "
                               "OR (covering_cursor = $2 AND id < $3)) RETURNING octet_length(ciphertext) AS size) "
                               "SELECT coalesce(sum(size), 0) FROM gone",
                               PostgresParams().text(accountId).integer(oldestCursor).integer(oldestId))
                         .integer(0, 0);
            // The changesets the oldest kept snapshot covers are no longer needed by anyone.
            if (gcFloor < oldestCursor) {
                // Skipped when the floor has already reached this cursor, since an earlier
                // snapshot has then removed these changesets.
                bytes -= transaction
                             .exec("WITH gone AS (DELETE FROM changesets WHERE account_id = $1 AND cursor <= $2 "
                                   "RETURNING octet_length(ciphertext) AS size) "
                                   "SELECT coalesce(sum(size), 0) FROM gone",
                                   PostgresParams().text(accountId).integer(oldestCursor))
                             .integer(0, 0);
                gcFloor = oldestCursor;
            }
        }
        // Returns without a commit, so neither the new snapshot nor the deletions above are
        // committed. For example, 900 bytes stored plus a 300-byte snapshot minus 250 pruned gives
        // 950, which fits a quota of 1000; with nothing pruned the 1200 would be refused.
        if (bytes > quotaBytes)
            return SnapshotOutcome::OverQuota;
        // Writing the computed total outright, not as an increment, is right only because the row
        // has been locked since it was read at the start.
        transaction.exec("UPDATE accounts SET sync_bytes = $2, gc_floor = $3 WHERE id = $1",
                         PostgresParams().text(accountId).integer(bytes).integer(gcFloor));
        transaction.commit();
        return SnapshotOutcome::Stored;
    });
}

// The bound is exclusive, so a caller can step back through the kept snapshots: with 30 and 20
// stored, no bound gives 30, before 30 gives 20, and before 20 gives nullopt.
std::optional<SnapshotRecord> PostgresAccountStore::newestSnapshot(const std::string &accountId,
                                                                   std::optional<int64_t> before)
{
    return m_pool.read([&](PostgresConnection &connection) -> std::optional<SnapshotRecord> {
        PostgresParams params;
        params.text(accountId);
        // NULL stands for no bound and switches the condition off in the query, so both cases
        // share one statement.
        if (before)
            params.integer(*before);
        else
            params.null();
        const auto result = connection.exec(
            "SELECT covering_cursor, ciphertext FROM snapshots WHERE account_id = $1 "
            "AND ($2::bigint IS NULL OR covering_cursor < $2) ORDER BY covering_cursor DESC, id DESC LIMIT 1",
            params);
        if (result.rows() == 0)
            return std::nullopt;
        return SnapshotRecord{result.integer(0, 0), result.text(0, 1)};
    });
}

// Replaces the whole settings text; nothing is merged with the old one, and the last writer wins.
// The foreign key rejects an unknown account.
void PostgresAccountStore::putSettings(const std::string &accountId, const std::string &settings)
{
    m_pool.write([&](PostgresTransaction &transaction) {
        transaction.exec("INSERT INTO settings(account_id, settings) VALUES($1, $2) "
                         "ON CONFLICT(account_id) DO UPDATE SET settings = excluded.settings",
                         PostgresParams().text(accountId).text(settings));
    });
}

// nullopt means that no settings are stored, as is the case after resetAccount; stored empty text
// still comes back as a value.
std::optional<std::string> PostgresAccountStore::settings(const std::string &accountId)
{
    return m_pool.read([&](PostgresConnection &connection) -> std::optional<std::string> {
        const auto result
            = connection.exec("SELECT settings FROM settings WHERE account_id = $1", PostgresParams().text(accountId));
        if (result.rows() == 0)
            return std::nullopt;
        return result.text(0, 0);
    });
}

// Records a blob, replacing the one with the same account, kind and item. When stored is true,
// replacedFile names the file the old row pointed to, if there was one. When the quota refuses the
// blob, the old row stays and neither is reported.
PutBlobResult PostgresAccountStore::putBlob(const std::string &accountId, const BlobEntry &entry, int64_t quotaBytes)
{
    return m_pool.transact([&](PostgresTransaction &transaction) {
        PutBlobResult result;
        // The lock covers the sum and the insert together. Without it, two uploads at once could
        // each see room for themselves and pass the quota together.
        if (!lockAccount(transaction, accountId))
            throw StoreError("no such account");
        int64_t replacedSize = 0;
        const auto existing
            = transaction.exec("SELECT file_id, size FROM blobs WHERE account_id = $1 AND kind = $2 AND item_id = $3",
                               PostgresParams().text(accountId).text(kindName(entry.kind)).text(entry.itemId));
        if (existing.rows() == 1) {
            result.replacedFile = existing.text(0, 0);
            replacedSize = existing.integer(0, 1);
        }
        const int64_t stored = transaction
                                   .exec("SELECT coalesce(sum(size), 0) FROM blobs WHERE account_id = $1",
                                         PostgresParams().text(accountId))
                                   .integer(0, 0);
        // The size being replaced is given back first: with 90 stored, 30 of them in the old
        // version, and a quota of 100, a new size of 40 just fits and 41 is refused. Only blob
        // sizes count here, not sync_bytes.
        if (stored - replacedSize + entry.size > quotaBytes) {
            // The old row still points to its file, so reporting that file as replaced would tell
            // the caller it is no longer in use.
            result.replacedFile.reset();
            return result;
        }
        // A replaced blob also takes a new stored_order, which moves it to the end of the list
        // that blobs() returns. The column default alone would not do this, as it applies only to
        // inserted rows.
        transaction.exec(
            "INSERT INTO blobs(account_id, kind, item_id, note_id, size, file_id) VALUES($1, $2, $3, $4, $5, $6) "
            "ON CONFLICT(account_id, kind, item_id) DO UPDATE SET note_id = excluded.note_id, size = excluded.size, "
            "file_id = excluded.file_id, stored_order = nextval('blob_order')",
            PostgresParams()
                .text(accountId)
                .text(kindName(entry.kind))
                .text(entry.itemId)
                .text(entry.noteId)
                .integer(entry.size)
                .text(entry.fileId));
        transaction.commit();
        result.stored = true;
        return result;
    });
}

std::optional<BlobEntry> PostgresAccountStore::blob(const std::string &accountId, BlobKind kind,
                                                    const std::string &itemId)
{
    return m_pool.read([&](PostgresConnection &connection) -> std::optional<BlobEntry> {
        const auto result = connection.exec(
            "SELECT note_id, size, file_id FROM blobs WHERE account_id = $1 AND kind = $2 AND item_id = $3",
            PostgresParams().text(accountId).text(kindName(kind)).text(itemId));
        if (result.rows() == 0)
            return std::nullopt;
        return BlobEntry{kind, itemId, result.text(0, 0), result.integer(0, 1), result.text(0, 2)};
    });
}

// Lists one kind in the order of last storing, so an item that was replaced comes after items
// stored before the replacement.
std::vector<BlobEntry> PostgresAccountStore::blobs(const std::string &accountId, BlobKind kind)
{
    return m_pool.read([&](PostgresConnection &connection) {
        const auto result = connection.exec("SELECT item_id, note_id, size, file_id FROM blobs "
                                            "WHERE account_id = $1 AND kind = $2 ORDER BY stored_order",
                                            PostgresParams().text(accountId).text(kindName(kind)));
        std::vector<BlobEntry> entries;
        for (int row = 0; row < result.rows(); ++row)
            entries.push_back(BlobEntry{kind, result.text(row, 0), result.text(row, 1), result.integer(row, 2),
                                        result.text(row, 3)});
        return entries;
    });
}

// Returns the file id of the removed row, or nullopt when there was none. Deleting and reading are
// one statement, so of two simultaneous calls only one gets the id. No byte total needs adjusting,
// because blob usage is summed from the rows.
std::optional<std::string> PostgresAccountStore::removeBlob(const std::string &accountId, BlobKind kind,
                                                            const std::string &itemId)
{
    return m_pool.write([&](PostgresTransaction &transaction) -> std::optional<std::string> {
        const auto result = transaction.exec(
            "DELETE FROM blobs WHERE account_id = $1 AND kind = $2 AND item_id = $3 RETURNING file_id",
            PostgresParams().text(accountId).text(kindName(kind)).text(itemId));
        if (result.rows() == 0)
            return std::nullopt;
        return result.text(0, 0);
    });
}

// Gives 0 both for an account without blobs and for an unknown one, since the sum runs over the
// blob rows only.
int64_t PostgresAccountStore::storedBytes(const std::string &accountId)
{
    return m_pool.read([&](PostgresConnection &connection) {
        return connection
            .exec("SELECT coalesce(sum(size), 0) FROM blobs WHERE account_id = $1", PostgresParams().text(accountId))
            .integer(0, 0);
    });
}

// Optional fields that are not set are stored as NULL. The rows survive resetAccount and go with
// the account in deleteAccount.
void PostgresAccountStore::addFeedback(const std::string &accountId, const FeedbackRecord &feedback, int64_t now)
{
    m_pool.write([&](PostgresTransaction &transaction) {
        transaction.exec("INSERT INTO feedback(account_id, category, message, app_version, platform, diagnostic_log, "
                         "created_at) VALUES($1, $2, $3, $4, $5, $6, $7)",
                         PostgresParams()
                            .text(accountId)
                            .text(feedback.category)
                            .text(feedback.message)
                            .optionalText(feedback.appVersion)
                            .optionalText(feedback.platform)
                            .optionalText(feedback.diagnosticLog)
                            .integer(now));
    });
}

// Adds one row per call and merges nothing. The month comes from the caller and is not derived
// from now, so it has to be written in the same form that is later passed to usedSeconds.
void PostgresAccountStore::addUsage(const std::string &accountId, const UsageRecord &usage, int64_t now)
{
    m_pool.write([&](PostgresTransaction &transaction) {
        transaction.exec("INSERT INTO usage(account_id, month, kind, mode, seconds, bytes, prep_ms, work_ms, "
                         "created_at) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                         PostgresParams()
                            .text(accountId)
                            .text(usage.month)
                            .text(usage.kind)
                            .text(usage.mode)
                            .integer(usage.seconds)
                            .integer(usage.bytes)
                            .integer(usage.prepMs)
                            .integer(usage.workMs)
                            .integer(now));
    });
}

// Adds up the seconds of every kind and mode recorded under exactly this month text; a month
// without rows gives 0.
int64_t PostgresAccountStore::usedSeconds(const std::string &accountId, const std::string &month)
{
    return m_pool.read([&](PostgresConnection &connection) {
        return connection
            .exec("SELECT coalesce(sum(seconds), 0) FROM usage WHERE account_id = $1 AND month = $2",
                  PostgresParams().text(accountId).text(month))
            .integer(0, 0);
    });
}

// Looks across all accounts and returns the newest entries first, going by the generated id. The
// account id is not selected, so the records do not show whose they are. The column order has to
// match the fields of UsageRecord.
std::vector<UsageRecord> PostgresAccountStore::recentTranscriptions(int limit)
{
    return m_pool.read([&](PostgresConnection &connection) {
        const auto result = connection.exec("SELECT month, kind, mode, seconds, bytes, prep_ms, work_ms FROM usage "
                                            "WHERE kind = 'transcribe' ORDER BY id DESC LIMIT $1",
                                            PostgresParams().integer(limit));
        std::vector<UsageRecord> records;
        for (int row = 0; row < result.rows(); ++row)
            records.push_back(UsageRecord{result.text(row, 0), result.text(row, 1), result.text(row, 2),
                                          result.integer(row, 3), result.integer(row, 4), result.integer(row, 5),
                                          result.integer(row, 6)});
        return records;
    });
}

} // namespace orvane::server
