#pragma once

// Real SQLCipher database sets in a temporary application data folder, for the opening tests.

#include "core/app/app_folders.h"
#include "core/data/orvane_database.h"
#include "platform/db/db_connection.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace orvane::test {

inline const QString kOwnKey = QStringLiteral("a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90");
inline const QString kForeignKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
inline const QString kNode = QStringLiteral("4f0c2a1e-9b7d-4c1a-8e2f-0a1b2c3d4e5f");

/// Leaves at `file` a database set as a crash leaves it: made with `key`, holding a table
/// "marker" with the one row `marker`, whose last commits are only in its "-wal" file.
inline void makeCrashedSet(const QString &file, const QString &key, const QString &marker)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString live = scratch.filePath(QStringLiteral("live.db"));
    auto database = syncWait(OrvaneDatabase::open(key, kNode, live));
    DbConnection &connection = database->crdt().connection();
    syncWait(connection.execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0")));
    syncWait(connection.execute(QStringLiteral("CREATE TABLE marker(v TEXT)")));
    syncWait(connection.execute(QStringLiteral("INSERT INTO marker VALUES (?)"), {marker}));
    for (const QString &ending : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        ASSERT_TRUE(QFile::copy(live + ending, file + ending)) << (file + ending).toStdString();
    syncWait(database->close());
}

/// The marker of the set at `file` read with `key`, or none when that key does not open it or it
/// has no marker.
inline std::optional<QString> readMarker(const QString &file, const QString &key)
{
    DbConnection connection;
    std::optional<QString> marker;
    try {
        syncWait(connection.open(file));
        syncWait(connection.execute(QStringLiteral("PRAGMA key = '%1'").arg(key)));
        const SqlRows rows = syncWait(connection.query(QStringLiteral("SELECT v FROM marker")));
        if (!rows.isEmpty())
            marker = rows.front().valueAt(0).toString();
    } catch (const std::exception &) {
    }
    syncWait(connection.close());
    return marker;
}

/// A temporary application data folder (with support and temporary folders beside it).
class StoreDirTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(QStringLiteral("data")), path(QStringLiteral("support")),
                                       path(QStringLiteral("temp")));
        ASSERT_TRUE(QDir().mkpath(dataDir()));
    }
    void TearDown() override { AppFolders::resetRootsForTesting(); }

    /// The application data folder in use.
    QString dataDir() const { return appDataDir(); }
    /// A file in the data folder.
    QString dataFile(const QString &name) const { return dataDir() + u'/' + name; }
    /// The database file.
    QString dbFile() const { return dataFile(QStringLiteral("orvane.db")); }
    /// The names in the data folder, sorted.
    QStringList dataEntries() const
    {
        return QDir(dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};

} // namespace orvane::test
