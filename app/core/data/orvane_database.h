#pragma once

// The open note database: one SQLCipher file on the access layer's worker, at schema version 16,
// with the replicated store over it.

#include "core/data/crdt_db.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace orvane {

class DbConnection;

class OrvaneDatabase
{
public:
    /// The connection's page cache, in KiB (SQLite's own default is 2000). Every page read from
    /// the file is decrypted and checked, so a search over a large library spends most of its time
    /// reading pages again unless they stay cached.
    static constexpr int kPageCacheKiB = 65536;

    /// Opens (creating it when missing) the file at `path` with the text passphrase `key`,
    /// switches it to WAL with synchronous NORMAL and a page cache of kPageCacheKiB, creates or
    /// upgrades the schema to version 16 in
    /// one exclusive transaction, and initialises the replicated store; `nodeId` counts only for a
    /// database without replicated rows. On failure the connection is closed and the error (an
    /// SqlException; "file is not a database" for a wrong key) passes on. The key never appears in
    /// an error text.
    static QCoro::Task<std::unique_ptr<OrvaneDatabase>> open(QString key, QString nodeId, QString path);

    /// Closes the connection once the calls already made have run.
    ~OrvaneDatabase();
    OrvaneDatabase(const OrvaneDatabase &) = delete;
    OrvaneDatabase &operator=(const OrvaneDatabase &) = delete;

    /// The replicated store; its connection() is the plain connection under it.
    CrdtDb &crdt() const { return *m_crdt; }
    /// Closes the connection after the calls already made; later calls fail.
    QCoro::Task<> close();

private:
    OrvaneDatabase(std::unique_ptr<DbConnection> connection, std::unique_ptr<CrdtDb> crdt);

    std::unique_ptr<DbConnection> m_connection;
    std::unique_ptr<CrdtDb> m_crdt;
};

} // namespace orvane
