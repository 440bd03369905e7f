#pragma once

#include "platform/db/db_connection.h"
#include "platform/db/sql_exception.h"

#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <optional>

namespace orvane::test {

/// Opens `file` on `db` the way the note database does: key first, then the journal mode query,
/// which is the first statement that reads the file.
inline void openKeyed(DbConnection &db, const QString &file, const QString &key)
{
    syncWait(db.open(file));
    syncWait(db.execute(QStringLiteral("PRAGMA key = '%1'").arg(key)));
    syncWait(db.query(QStringLiteral("PRAGMA journal_mode = WAL")));
}

/// Runs `task` and returns the SqlException it throws, or nothing when it succeeds.
template<typename T>
std::optional<SqlException> sqlError(QCoro::Task<T> task)
{
    try {
        syncWait(std::move(task));
    } catch (const SqlException &error) {
        return error;
    }
    return std::nullopt;
}

/// A temporary folder with an open, keyed database "test.db" in it.
class DbTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        openKeyed(m_db, path(QStringLiteral("test.db")), QStringLiteral("test key"));
    }
    void TearDown() override { syncWait(m_db.close()); }

    /// The values of `column` over all rows of `sql`, as text.
    QStringList column(const QString &sql, const QString &column = QStringLiteral("v"))
    {
        QStringList values;
        for (const auto &row : syncWait(m_db.query(sql)))
            values.append(row.value(column).toString());
        return values;
    }

    DbConnection m_db;
};

} // namespace orvane::test
