#pragma once

// A note repository over a real SQLCipher file in a temporary application data folder, with
// helpers that shape rows directly on the plain connection (tombstones of a chosen age) or
// through the replicated store.

#include "core/app/app_folders.h"
#include "core/data/notes/note_repository.h"
#include "core/data/orvane_database.h"
#include "crdt/hlc.h"
#include "platform/db/db_connection.h"
#include "platform/time/time_text.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <memory>

namespace orvane::test {

inline const QString kUpkeepNode = QStringLiteral("4f0c2a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f");

class UpkeepStoreTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(QStringLiteral("data")), path(QStringLiteral("support")),
                                       path(QStringLiteral("temp")));
        m_db = syncWait(OrvaneDatabase::open(QStringLiteral("upkeep test key"), kUpkeepNode,
                                             path(QStringLiteral("orvane.db"))));
        m_repo = std::make_unique<NoteRepository>(*m_db);
    }

    void TearDown() override
    {
        m_repo.reset();
        if (m_db)
            syncWait(m_db->close());
        m_db.reset();
        AppFolders::resetRootsForTesting();
    }

    NoteRepository &repo() { return *m_repo; }

    /// Rows read on the plain connection (tombstones included).
    SqlRows rows(const QString &sql, const QVariantList &arguments = {})
    {
        return syncWait(m_db->crdt().connection().query(sql, arguments));
    }
    /// The first column of the first row as an integer.
    qint64 count(const QString &sql, const QVariantList &arguments = {})
    {
        const SqlRows result = rows(sql, arguments);
        return result.isEmpty() ? -1 : result.front().valueAt(0).toLongLong();
    }
    /// A write on the plain connection.
    void plain(const QString &sql, const QVariantList &arguments = {})
    {
        syncWait(m_db->crdt().connection().execute(sql, arguments));
    }
    /// A write through the replicated store, stamped like the app's own.
    void replicated(const QString &sql, const QVariantList &arguments = {})
    {
        syncWait(m_db->crdt().execute(sql, arguments));
    }

    /// The clock text of an ISO 8601 instant, as this device stamps it.
    static QString stamp(const QString &iso)
    {
        return Hlc(*parseIsoDateTime(iso), 0, kUpkeepNode).toString();
    }
    /// Epoch microseconds of an ISO 8601 instant.
    static qint64 micros(const QString &iso) { return *parseIsoDateTime(iso); }

    /// A block row of note "n" with the given tombstone flag and clock stamp.
    void block(const QString &id, bool deleted, const QString &iso)
    {
        plain(QStringLiteral("INSERT INTO note_blocks (id, note_id, position, type, text, indent, is_deleted, hlc, "
                             "node_id, modified) VALUES (?1, 'n', 1000.0, 'paragraph', 'x', 0, ?2, ?3, ?4, ?3)"),
              {id, deleted ? 1 : 0, stamp(iso), kUpkeepNode});
    }

private:
    std::unique_ptr<OrvaneDatabase> m_db;
    std::unique_ptr<NoteRepository> m_repo;
};

} // namespace orvane::test
