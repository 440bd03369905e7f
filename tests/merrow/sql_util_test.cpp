/*
 * Checks two helpers that rewrite SQL text: one numbers bare placeholders, the other narrows a
 * SELECT to one node and to rows modified after a clock value. The numbering cases compare text
 * with text and need no database. The changeset cases also run the rewritten SELECT on three
 * planted rows, so a clause that reads well but picks the wrong rows is caught too.
 */
#include "merrow/sql_util.h"
#include "platform/sql/sql_syntax_exception.h"
#include "sqlite_test_database.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;

TEST(SqlUtilNumbering, NumbersBarePlaceholdersByPosition)
{
    struct Case {
        QString in;
        QString out;
    };
    // A bare placeholder gets its place in reading order, across subqueries and clauses. A named
    // one takes up a place as well: in `a = :a AND b = ?` the second becomes ?2. Rewritten text is
    // produced from the parsed statement, which is why the alias `s` comes back as `AS s`.
    const Case cases[] = {
        {u"SELECT * FROM t WHERE a = ? AND b = ?"_s, u"SELECT * FROM t WHERE a = ?1 AND b = ?2"_s},
        {u"SELECT * FROM t WHERE a = ?2 AND b = ?1"_s, u"SELECT * FROM t WHERE a = ?2 AND b = ?1"_s},
        {u"SELECT * FROM t WHERE a = :a AND b = ?"_s, u"SELECT * FROM t WHERE a = :a AND b = ?2"_s},
        {u"SELECT (SELECT ? FROM t WHERE x = ?) + ? FROM u WHERE y IN (?, ?)"_s,
         u"SELECT (SELECT ?1 FROM t WHERE x = ?2) + ?3 FROM u WHERE y IN (?4, ?5)"_s},
        {u"WITH w AS (SELECT ? AS v) SELECT CASE ? WHEN ? THEN ? ELSE ? END FROM w ORDER BY ? LIMIT ?, ?"_s,
         u"WITH w AS (SELECT ?1 AS v) SELECT CASE ?2 WHEN ?3 THEN ?4 ELSE ?5 END FROM w ORDER BY ?6 LIMIT ?7, ?8"_s},
        {u"INSERT INTO t (a) SELECT ? FROM s WHERE ? ON CONFLICT (a) DO UPDATE SET b = ? WHERE c = ? RETURNING ?"_s,
         u"INSERT INTO t (a) SELECT ?1 FROM s WHERE ?2 ON CONFLICT (a) DO UPDATE SET b = ?3 WHERE c = ?4 RETURNING ?5"_s},
        {u"UPDATE t SET a = ?, b = ? FROM (SELECT ? AS id) s WHERE t.id = s.id"_s,
         u"UPDATE t SET a = ?1, b = ?2 FROM (SELECT ?3 AS id) AS s WHERE t.id = s.id"_s},
        {u"SELECT ? BETWEEN ? AND ?, ? LIKE ? ESCAPE ?"_s, u"SELECT ?1 BETWEEN ?2 AND ?3, ?4 LIKE ?5 ESCAPE ?6"_s},
        // Texts without bare placeholders, and texts that do not parse, come back as they are.
        {u"select * from t where a = ?1"_s, u"select * from t where a = ?1"_s},
        {u"CREATE INDEX i ON t (a) WHERE a = ?"_s, u"CREATE INDEX i ON t (a) WHERE a = ?"_s},
        {u"SELECT ?; SELECT ?"_s, u"SELECT ?; SELECT ?"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SqlUtil::transformAutomaticExplicitSql(c.in), c.out) << c.in.toStdString();
}

class SqlUtilChangeset : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_db.run(u"CREATE TABLE notes (id TEXT PRIMARY KEY, pinned INTEGER, is_deleted INTEGER DEFAULT 0, "
                 "hlc TEXT NOT NULL, node_id TEXT NOT NULL, modified TEXT NOT NULL)"_s);
        // The third row belongs to node peer although its modified text ends in mine, as a merged
        // row would. A node filter that looked at modified would pick the wrong rows.
        const QString rows[][3] = {
            {u"old-mine"_s, u"mine"_s, u"2025-03-14T09:00:00.000001Z-0000-mine"_s},
            {u"new-mine"_s, u"mine"_s, u"2025-03-14T10:00:00.000001Z-0000-mine"_s},
            {u"new-peer"_s, u"peer"_s, u"2025-03-14T10:00:00.000001Z-0000-mine"_s},
        };
        for (const auto &row : rows)
            m_db.run(u"INSERT INTO notes (id, pinned, hlc, node_id, modified) VALUES (?1, 0, 'h', ?2, ?3)"_s,
                     {row[0], row[1], row[2]});
    }

    // Appends the ordering to the text, so the given SELECT must not end in a semicolon or have an
    // ORDER BY or LIMIT of its own.
    QStringList ids(const QString &sql)
    {
        QStringList result;
        for (const auto &row : m_db.run(sql + u" ORDER BY id"_s))
            result.append(row.value(u"id"_s).toString());
        return result;
    }

    test::SqliteTestDatabase m_db;
    // Lies between the 09:00 row and the two 10:00 rows. The texts have a fixed width up to the
    // node, so comparing them as text follows time.
    const Hlc m_after = Hlc::parse(u"2025-03-14T09:30:00.000001Z-0000-mine"_s);
};

TEST_F(SqlUtilChangeset, WithoutArgumentsKeepsTheSelect)
{
    // With neither bound nothing is added, and an existing OR condition gets no parentheses.
    EXPECT_EQ(SqlUtil::addChangesetClauses(u"SELECT * FROM notes"_s), u"SELECT * FROM notes"_s);
    EXPECT_EQ(SqlUtil::addChangesetClauses(u"SELECT * FROM notes WHERE pinned = 1 OR is_deleted = 0"_s),
              u"SELECT * FROM notes WHERE pinned = 1 OR is_deleted = 0"_s);
}

TEST_F(SqlUtilChangeset, NarrowsToNodeAndModifiedAfter)
{
    const QString both = SqlUtil::addChangesetClauses(u"SELECT * FROM notes"_s, m_after, u"mine"_s);
    EXPECT_EQ(both, u"SELECT * FROM notes WHERE node_id = 'mine' AND modified > '2025-03-14T09:30:00.000001Z-0000-mine'"_s);
    EXPECT_EQ(ids(both), QStringList({u"new-mine"_s}));

    EXPECT_EQ(ids(SqlUtil::addChangesetClauses(u"SELECT * FROM notes"_s, m_after)),
              QStringList({u"new-mine"_s, u"new-peer"_s}));
    EXPECT_EQ(ids(SqlUtil::addChangesetClauses(u"SELECT * FROM notes"_s, std::nullopt, u"peer"_s)),
              QStringList({u"new-peer"_s}));

    // The select's own condition comes last, kept whole.
    const QString own = SqlUtil::addChangesetClauses(u"SELECT * FROM notes WHERE pinned = 1 OR id = 'old-mine'"_s,
                                                     std::nullopt, u"mine"_s);
    // The parentheses matter because AND binds tighter than OR. Without them `id = 'old-mine'`
    // alone would be enough to select a row, whatever its node.
    EXPECT_EQ(own, u"SELECT * FROM notes WHERE node_id = 'mine' AND (pinned = 1 OR id = 'old-mine')"_s);
    EXPECT_EQ(ids(own), QStringList({u"old-mine"_s}));
}

TEST_F(SqlUtilChangeset, ValuesAreQuotedLiterals)
{
    const QString sql = SqlUtil::addChangesetClauses(u"SELECT * FROM notes"_s, std::nullopt, u"x' OR '1'='1"_s);
    // Each quote in the value is doubled, so the whole text stays one literal that equals no
    // node_id. Pasted in unchanged, its OR part would be true for all three rows.
    EXPECT_EQ(sql, u"SELECT * FROM notes WHERE node_id = 'x'' OR ''1''=''1'"_s);
    EXPECT_TRUE(ids(sql).isEmpty());
}

TEST_F(SqlUtilChangeset, RejectsWhatIsNotOneSelect)
{
    // Text that does not parse gives a syntax exception. Text that parses but is a DELETE or a
    // UNION gives invalid_argument, so callers can tell the two apart. In a UNION a WHERE clause
    // belongs to one arm and would leave the other unfiltered.
    EXPECT_THROW(SqlUtil::addChangesetClauses(u"SELECT * FROM"_s, m_after), sql::SqlSyntaxException);
    EXPECT_THROW(SqlUtil::addChangesetClauses(u"DELETE FROM notes"_s, m_after), std::invalid_argument);
    EXPECT_THROW(SqlUtil::addChangesetClauses(u"SELECT 1 UNION SELECT 2"_s, m_after), std::invalid_argument);
}
