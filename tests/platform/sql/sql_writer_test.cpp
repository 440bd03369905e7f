/*
 * Checks the SQL parser and writer against each other, against fixed text and against SQLite.
 * Expressions are parsed, written back and evaluated in both forms, which catches lost parentheses
 * by their effect on the value. Other tables pin the exact text for expressions, statements and
 * quoted names. The parser tests cover rejected input, reading several statements in sequence, and
 * where clauses end up in the syntax tree.
 */
#include "merrow/sqlite_test_database.h"
#include "platform/sql/sql_parser.h"
#include "platform/sql/sql_syntax_exception.h"
#include "platform/sql/sql_writer.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::sql;
using namespace Qt::Literals::StringLiterals;

// Precedence the writer must keep: each expression is evaluated by SQLite as given and as
// written back, and must give the same value.
TEST(SqlWriterExpressions, KeepPrecedenceAndValue)
{
    // Many entries come in pairs that differ only in grouping, so a dropped or misplaced
    // parenthesis changes the value. 1 - (2 - 3) is 2 but 1 - 2 - 3 is -4; (1 OR 0) AND 0 is 0 but
    // 1 OR 0 AND 0 is 1; 1 << 2 + 1 is 8 but (1 << 2) + 1 is 5.
    const QString expressions[] = {
        u"(1 OR 0) AND 0"_s, u"1 OR 0 AND 0"_s, u"1 - (2 - 3)"_s, u"1 - 2 - 3"_s, u"2 * (3 + 4)"_s,
        u"NOT (1 AND 0)"_s, u"NOT 1 = 2"_s, u"1 = (NOT 0)"_s, u"-(-1)"_s, u"- -1"_s, u"-(2 + 3)"_s, u"- +1"_s,
        u"~5 & 3 | 8"_s, u"1 << 2 + 1"_s, u"(1 << 2) + 1"_s, u"('a' || 'B') COLLATE NOCASE = 'ab'"_s,
        u"'a' || ('B' COLLATE NOCASE) = 'aB'"_s, u"(1 < 2) = 1"_s, u"1 < (2 = 1)"_s,
        u"(1 BETWEEN 0 AND 2) = 1"_s, u"1 BETWEEN 0 AND (2 = 2)"_s, u"5 NOT BETWEEN 1 + 1 AND 3"_s,
        u"1 IN (1, 2) = 1"_s, u"3 NOT IN (SELECT 1 UNION SELECT 2)"_s, u"1 IN ()"_s, u"1 IS NOT NULL"_s,
        u"NULL IS DISTINCT FROM 1"_s, u"NULL IS NOT DISTINCT FROM NULL"_s, u"(1 IS 1) IS 1"_s,
        u"'a_c' LIKE 'a\\_c' ESCAPE '\\'"_s, u"'abc' NOT GLOB 'a*'"_s, u"1 ISNULL"_s, u"NULL NOTNULL"_s,
        u"2 NOT NULL"_s, u"X'00ff' = x'00FF'"_s, u"CAST('12' AS INTEGER) + 1"_s, u"CAST(1 AS DOUBLE PRECISION)"_s,
        u"CASE 1 WHEN 1 THEN 'a' ELSE 'b' END"_s, u"CASE WHEN 0 THEN 1 WHEN 1 THEN 2 END"_s,
        u"(1, 2) = (1, 2)"_s, u"(1, 2) < (1, 3)"_s, u"'it''s'"_s, u"1.5e3"_s, u"0x10"_s, u"1_000 + 1"_s,
        u"EXISTS (SELECT 1)"_s, u"NOT EXISTS (SELECT 1 WHERE 0)"_s, u"(SELECT 2) + 1"_s,
        u"abs(-3) COLLATE BINARY"_s, u"coalesce(NULL, 'x') || 'y'"_s, u"'{\"a\":[1,2]}' ->> '$.a[1]'"_s,
        u"'{\"a\":1}' -> '$.a'"_s, u"TRUE + FALSE"_s, u"typeof(CURRENT_TIMESTAMP)"_s, u"replace('abc', 'b', 'x')"_s,
        u"like('a%', 'abc')"_s, u"count(*)"_s, u"(SELECT group_concat(x, '-' ORDER BY x DESC) FROM (SELECT 1 AS x UNION SELECT 2))"_s,
        u"(SELECT count(DISTINCT x) FILTER (WHERE x > 1) FROM (SELECT 1 AS x UNION SELECT 2 UNION SELECT 3))"_s,
        u"(SELECT sum(x) OVER (ORDER BY x ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM (SELECT 1 AS x UNION SELECT 2) "
        "ORDER BY 1 DESC LIMIT 1)"_s,
        u"(SELECT sum(x) OVER w FROM (SELECT 1 AS x UNION SELECT 2) WINDOW w AS (PARTITION BY x % 1 ORDER BY x "
        "RANGE UNBOUNDED PRECEDING EXCLUDE NO OTHERS) ORDER BY 1 DESC LIMIT 1)"_s,
    };
    // Stays empty, since the expressions bring their own data and name no stored table.
    test::SqliteTestDatabase db;
    for (const auto &text : expressions) {
        SCOPED_TRACE(text.toStdString());
        const QString written = writeSql(*parseExpression(text));
        SCOPED_TRACE(written.toStdString());
        // Writing has to settle after one pass: parsing the written text and writing it again
        // gives the same text.
        EXPECT_EQ(writeSql(*parseExpression(written)), written);
        // The alias gives both results the same column name. Without it SQLite would name the
        // column after the expression's text, which may differ between the two forms.
        EXPECT_EQ(db.run(u"SELECT "_s + written + u" AS v"_s), db.run(u"SELECT "_s + text + u" AS v"_s));
    }
}

// Pins the exact text, which the comparison by value cannot do, as several spellings share one
// value. Nothing is run here, so names such as a and title need no table.
TEST(SqlWriterExpressions, WritesPlainForms)
{
    struct Case {
        QString in;
        QString out;
    };
    // Outer parentheses that group nothing are dropped, while those around a right-hand operand
    // stay, as in a AND (b AND c). Operators get one spelling, == becoming = and <> becoming !=,
    // and a bracketed name changes to double quotes.
    const Case cases[] = {
        {u"- -1"_s, u"- -1"_s}, // never "--1", which starts a comment
        {u"-(-1)"_s, u"- -1"_s},
        {u"(a OR b) AND c"_s, u"(a OR b) AND c"_s},
        {u"((a = b))"_s, u"a = b"_s},
        {u"a AND (b AND c)"_s, u"a AND (b AND c)"_s},
        {u"x == 1 AND y <> 2"_s, u"x = 1 AND y != 2"_s},
        {u"\"order\".\"select\" = 'it''s'"_s, u"\"order\".\"select\" = 'it''s'"_s},
        {u"[my col] IS NOT NULL"_s, u"\"my col\" IS NOT NULL"_s},
        {u"title COLLATE nocase"_s, u"title COLLATE nocase"_s},
        {u"a NOT NULL"_s, u"a NOTNULL"_s},
        {u"f(DISTINCT a)"_s, u"f(DISTINCT a)"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(writeSql(*parseExpression(c.in)), c.out) << c.in.toStdString();
}

TEST(SqlWriterStatements, WritesEachStatementKind)
{
    struct Case {
        QString in;
        QString out;
    };
    // Keywords come out in capitals, but names, type names and collations keep their case, as in
    // "id integer PRIMARY KEY" and "COLLATE nocase". An alias without AS gains one, and a closing
    // semicolon is dropped. Forms with the same meaning are not merged: END TRANSACTION does not
    // become COMMIT, and LIMIT 2, 1 keeps its offset first.
    const Case cases[] = {
        {u"select a as x, t.* from t where a=1"_s, u"SELECT a AS x, t.* FROM t WHERE a = 1"_s},
        {u"insert or replace into t(a,b) values(1,?) returning *"_s, u"INSERT OR REPLACE INTO t (a, b) VALUES (1, ?) RETURNING *"_s},
        {u"REPLACE INTO t VALUES (1)"_s, u"REPLACE INTO t VALUES (1)"_s},
        {u"WITH x AS MATERIALIZED (SELECT 1) INSERT INTO t (a) SELECT * FROM x WHERE 1 ON CONFLICT (a) WHERE a > 0 "
         "DO UPDATE SET a = excluded.a WHERE a < 5 ON CONFLICT DO NOTHING"_s,
         u"WITH x AS MATERIALIZED (SELECT 1) INSERT INTO t (a) SELECT * FROM x WHERE 1 ON CONFLICT (a) WHERE a > 0 "
         "DO UPDATE SET a = excluded.a WHERE a < 5 ON CONFLICT DO NOTHING"_s},
        {u"INSERT INTO t DEFAULT VALUES"_s, u"INSERT INTO t DEFAULT VALUES"_s},
        {u"update or ignore main.t as u indexed by i set (a, b) = (1, 2), c = 3 from s where u.id = s.id"_s,
         u"UPDATE OR IGNORE main.t AS u INDEXED BY i SET (a, b) = (1, 2), c = 3 FROM s WHERE u.id = s.id"_s},
        {u"delete from t not indexed where a in (1) returning a + 1 b"_s,
         u"DELETE FROM t NOT INDEXED WHERE a IN (1) RETURNING a + 1 AS b"_s},
        {u"create temp table if not exists s.t (id integer primary key desc on conflict replace autoincrement, "
         "n varchar(10, 2) constraint nn not null unique check (n != ''), d default -1, e default (1 + 1), "
         "f default 'x', g default current_timestamp, h text collate nocase references p (id) on delete cascade "
         "deferrable initially deferred, i as (n || 'x') stored, primary key (id, n desc), unique (n) on conflict ignore, "
         "check (id > 0), foreign key (d) references p (id) on update set null) without rowid, strict"_s,
         u"CREATE TEMP TABLE IF NOT EXISTS s.t (id integer PRIMARY KEY DESC ON CONFLICT REPLACE AUTOINCREMENT, "
         "n varchar(10, 2) CONSTRAINT nn NOT NULL UNIQUE CHECK (n != ''), d DEFAULT -1, e DEFAULT (1 + 1), "
         "f DEFAULT 'x', g DEFAULT CURRENT_TIMESTAMP, h text COLLATE nocase REFERENCES p(id) ON DELETE CASCADE "
         "DEFERRABLE INITIALLY DEFERRED, i AS (n || 'x') STORED, PRIMARY KEY (id, n DESC), UNIQUE (n) ON CONFLICT IGNORE, "
         "CHECK (id > 0), FOREIGN KEY (d) REFERENCES p(id) ON UPDATE SET NULL) WITHOUT ROWID, STRICT"_s},
        {u"begin immediate transaction"_s, u"BEGIN IMMEDIATE TRANSACTION"_s},
        {u"begin"_s, u"BEGIN"_s},
        {u"commit;"_s, u"COMMIT"_s},
        {u"END TRANSACTION"_s, u"END TRANSACTION"_s},
        {u"values (1, 2), (3, 4) union all select 5, 6 order by 1 limit 2, 1"_s,
         u"VALUES (1, 2), (3, 4) UNION ALL SELECT 5, 6 ORDER BY 1 LIMIT 2, 1"_s},
        {u"select * from a natural left outer join (b cross join c) as bc using (id), d"_s,
         u"SELECT * FROM a NATURAL LEFT OUTER JOIN (b CROSS JOIN c) AS bc USING (id), d"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(writeSql(parseStatement(c.in)), c.out) << c.in.toStdString();
}

TEST(SqlWriterNames, QuotesKeywordsAndOddNames)
{
    EXPECT_EQ(quoteIdentifier(u"notes"_s), u"notes"_s);
    EXPECT_EQ(quoteIdentifier(u"note_id2"_s), u"note_id2"_s);
    EXPECT_EQ(quoteIdentifier(u"order"_s), u"\"order\""_s);
    // Keywords are recognised whatever their case, yet the name keeps its own spelling inside the
    // quotes.
    EXPECT_EQ(quoteIdentifier(u"Key"_s), u"\"Key\""_s);
    // A bare name cannot start with a digit, while note_id2 above may end with one.
    EXPECT_EQ(quoteIdentifier(u"2fast"_s), u"\"2fast\""_s);
    EXPECT_EQ(quoteIdentifier(u"a\"b c"_s), u"\"a\"\"b c\""_s);
    EXPECT_EQ(quoteIdentifier(u""_s), u"\"\""_s);
    // The input holds three quotes and each is doubled: one becomes two, the adjacent pair becomes
    // four, and the enclosing quotes come on top.
    EXPECT_EQ(quoteString(u"it's ''x"_s), u"'it''s ''''x'"_s);
}

TEST(SqlParser, RejectsWhatItDoesNotRead)
{
    const QString texts[] = {
        u""_s, u";"_s, u"SELECT"_s, u"SELECT 1 +"_s, u"SELECT 'open"_s, u"SELECT * FROM"_s, u"SELECT * FROM t WHERE"_s,
        u"INSERT INTO t"_s, u"UPDATE t SET"_s, u"DELETE t"_s, u"CREATE INDEX i ON t (a)"_s, u"DROP TABLE t"_s,
        u"PRAGMA user_version"_s, u"ALTER TABLE t ADD COLUMN x"_s, u"ROLLBACK"_s, u"SELECT 1 2"_s,
        u"SELECT CASE END"_s, u"SELECT a FROM t LEFT t2"_s, u"SELECT 1; SELECT 2"_s, u"WITH x AS (SELECT 1) BEGIN"_s,
        u"CREATE TABLE t AS SELECT 1"_s,
    };
    for (const auto &text : texts)
        EXPECT_THROW(parseStatement(text), SqlSyntaxException) << text.toStdString();

    // Empty statements between semicolons are skipped, so two remain.
    EXPECT_EQ(parseStatements(u"SELECT 1; ;SELECT 2;"_s).size(), 2u);
    // The parser hands out one statement per call of next(). After BEGIN the INSERT is still
    // waiting, so the end is not reached.
    SqlParser parser(u"BEGIN; INSERT INTO t VALUES (1)"_s);
    EXPECT_TRUE(std::holds_alternative<BeginStatement>(parser.next().node));
    EXPECT_FALSE(parser.atEnd());
}

TEST(SqlParser, ReadsClausesIntoTheirPlaces)
{
    Statement statement = parseStatement(
        u"WITH c AS (SELECT 1) INSERT INTO notes AS n (id, title) VALUES (?, ?), (?3, :x) "
        "ON CONFLICT (id) DO UPDATE SET title = excluded.title ON CONFLICT DO NOTHING RETURNING id"_s);
    // std::get throws if the parser chose another statement type, which fails the test. The
    // reference points into the statement, which has to stay alive while it is used.
    const auto &insert = std::get<InsertStatement>(statement.node);
    EXPECT_TRUE(insert.with.has_value());
    EXPECT_EQ(insert.table, u"notes"_s);
    EXPECT_EQ(insert.alias, u"n"_s);
    EXPECT_EQ(insert.columns, QStringList({u"id"_s, u"title"_s}));
    // ASSERT ends the test here if there is no VALUES source, before the next line reads through
    // it.
    ASSERT_TRUE(insert.hasValuesSource());
    EXPECT_EQ(insert.source->core.rows.size(), 2u);
    // The two conflict clauses are kept in their written order, the updating one first. The size
    // is asserted before they are indexed.
    ASSERT_EQ(insert.upserts.size(), 2u);
    EXPECT_FALSE(insert.upserts[0].doNothing);
    EXPECT_TRUE(insert.upserts[1].doNothing);
    EXPECT_EQ(insert.returning.size(), 1u);

    Statement update = parseStatement(u"UPDATE notes SET a = 1 FROM other WHERE notes.id = other.id RETURNING *"_s);
    const auto &u = std::get<UpdateStatement>(update.node);
    EXPECT_TRUE(u.from.has_value());
    EXPECT_TRUE(u.where);
    EXPECT_EQ(u.returning.front().kind, ResultColumn::Kind::Star);

    Statement select = parseStatement(u"SELECT * FROM t LIMIT ?, ?"_s);
    const auto &s = std::get<SelectStatement>(select.node);
    // In LIMIT ?, ? the first value is the offset. The tree records this order because bare
    // parameters bind by position: written as LIMIT ? OFFSET ?, the same two values would trade
    // places.
    EXPECT_TRUE(s.offsetBeforeLimit);
}

// A double-quoted name written back bare could change what the statement means: on a connection
// that still reads "missing" as a string when no such column exists, bare missing is an error.
TEST(ReviewFixSqlWriter, QuotedNamesStayQuoted)
{
    test::SqliteTestDatabase db;
    db.run(u"CREATE TABLE t (a TEXT, \"x y\" TEXT)"_s);
    db.run(u"INSERT INTO t VALUES ('A', 'XY')"_s);
    struct Case {
        QString in;
        QString out;
        // False for the UPDATE, whose ?1 gets no value here, and which would change the rows the
        // other cases read. For that case only the text is compared.
        bool sameRows;
    };
    const Case cases[] = {
        {u"SELECT \"a\", \"missing\", \"t\".\"x y\", a FROM t"_s,
         u"SELECT \"a\", \"missing\", \"t\".\"x y\", a FROM t"_s, true},
        {u"SELECT t.\"a\" FROM t WHERE \"a\" = 'A'"_s, u"SELECT t.\"a\" FROM t WHERE \"a\" = 'A'"_s, true},
        {u"UPDATE t SET a = \"a\" || 'x' WHERE \"a\" = ?1"_s, u"UPDATE t SET a = \"a\" || 'x' WHERE \"a\" = ?1"_s,
         false},
        // Any quoting of a name is written with double quotes.
        {u"SELECT `a`, [x y] FROM t"_s, u"SELECT \"a\", \"x y\" FROM t"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        const QString written = writeSql(parseStatement(c.in));
        EXPECT_EQ(written, c.out);
        if (c.sameRows) {
            // Both texts run on the same table, which works because the cases marked true only
            // read.
            EXPECT_EQ(db.run(written), db.run(c.in));
        }
    }
}
