// Every statement kind the note store sends must parse, and the written-back text must do on
// SQLite exactly what the original does: the store runs the written text, not the original.

#include "merrow/sqlite_test_database.h"
#include "platform/sql/sql_parser.h"
#include "platform/sql/sql_writer.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::sql;
using namespace Qt::Literals::StringLiterals;

namespace {

// Run from top to bottom: tables come before their rows, and the search table is filled last from
// the finished notes. The rows differ so that filters have something to separate. Notebook nb2 and
// folder f2 carry a deleted_at, f2 lies inside f1, note b has a blank transcript, no updated_at
// and pending set, and c has an escaped quote in its title. Changing a row can empty a query's
// result, and two empty results compare equal whatever the written text says.
const char *const kSchema[] = {
    "CREATE TABLE notebooks (id TEXT NOT NULL, name TEXT NOT NULL, position REAL NOT NULL, created_at INTEGER NOT NULL, "
    "is_deleted INTEGER DEFAULT 0, hlc TEXT NOT NULL, node_id TEXT NOT NULL, modified TEXT NOT NULL, "
    "deleted_at INTEGER, PRIMARY KEY (id))",
    "CREATE TABLE folders (id TEXT NOT NULL, notebook_id TEXT NOT NULL, parent_id TEXT, name TEXT NOT NULL, "
    "position REAL NOT NULL, is_deleted INTEGER DEFAULT 0, hlc TEXT NOT NULL, node_id TEXT NOT NULL, "
    "modified TEXT NOT NULL, deleted_at INTEGER, PRIMARY KEY (id))",
    "CREATE TABLE notes (id TEXT NOT NULL, notebook_id TEXT NOT NULL, folder_id TEXT, title TEXT NOT NULL, "
    "preview TEXT NOT NULL, summary TEXT NOT NULL, style TEXT NOT NULL, position REAL NOT NULL, "
    "created_at INTEGER NOT NULL, is_deleted INTEGER DEFAULT 0, hlc TEXT NOT NULL, node_id TEXT NOT NULL, "
    "modified TEXT NOT NULL, raw_transcript TEXT, capture_stats TEXT, deleted_at INTEGER, "
    "pinned INTEGER NOT NULL DEFAULT 0, alt_generation TEXT, updated_at INTEGER, audio_path TEXT, "
    "audio_duration_ms INTEGER, pending INTEGER NOT NULL DEFAULT 0, audio_backup_id TEXT, "
    "audio_backup_bytes INTEGER, PRIMARY KEY (id))",
    "CREATE TABLE note_blocks (id TEXT NOT NULL, note_id TEXT NOT NULL, position REAL NOT NULL, type TEXT NOT NULL, "
    "text TEXT NOT NULL, is_deleted INTEGER DEFAULT 0, hlc TEXT NOT NULL, node_id TEXT NOT NULL, "
    "modified TEXT NOT NULL, indent INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (id))",
    "CREATE TABLE note_versions (id TEXT NOT NULL, note_id TEXT NOT NULL, created_at INTEGER NOT NULL, "
    "title TEXT NOT NULL, style TEXT NOT NULL, summary TEXT NOT NULL, blocks TEXT NOT NULL, "
    "is_deleted INTEGER DEFAULT 0, hlc TEXT NOT NULL, node_id TEXT NOT NULL, modified TEXT NOT NULL, "
    "alt_generation TEXT, raw_transcript TEXT, PRIMARY KEY (id))",
    "CREATE VIRTUAL TABLE notes_fts USING fts5(note_id UNINDEXED, title, body)",
    "CREATE TABLE IF NOT EXISTS attachments (id TEXT NOT NULL PRIMARY KEY, note_id TEXT NOT NULL, ext TEXT NOT NULL, "
    "bytes INTEGER NOT NULL, created_at INTEGER NOT NULL, backed_up_at INTEGER)",
    "INSERT INTO notebooks VALUES ('nb1', 'Inbox', 1000, 1, 0, 'h1', 'n', '2025-01-01T00:00:00.000001Z-0000-n', NULL)",
    "INSERT INTO notebooks VALUES ('nb2', 'archive', 2000, 2, 0, 'h2', 'n', '2025-01-02T00:00:00.000001Z-0000-n', 5)",
    "INSERT INTO folders VALUES ('f1', 'nb1', NULL, 'Work', 1000, 0, 'h', 'n', 'm1', NULL)",
    "INSERT INTO folders VALUES ('f2', 'nb1', 'f1', 'Deep', 1000, 0, 'h', 'n', 'm2', 7)",
    "INSERT INTO notes (id, notebook_id, folder_id, title, preview, summary, style, position, created_at, hlc, node_id, "
    "modified, raw_transcript, updated_at, pending) VALUES "
    "('a', 'nb1', NULL, 'Apple', 'p', '', 'outline', 1000, 10, 'h', 'n', 'm', NULL, 20, 0), "
    "('b', 'nb1', 'f1', 'banana', 'p', 's', 'prose', 2000, 11, 'h', 'n', 'm', '  ', NULL, 1), "
    "('c', 'nb2', 'f2', 'Cherry''s', 'p', '', 'outline', 3000, 12, 'h', 'other', 'm', 'words', 30, 0)",
    "INSERT INTO note_blocks (id, note_id, position, type, text, hlc, node_id, modified) VALUES "
    "('b1', 'a', 1000, 'paragraph', 'see attachments/0123456789abcdef0123456789abcdef.png', 'h', 'n', 'm'), "
    "('b2', 'a', 2000, 'bullet', 'second', 'h', 'n', 'm'), ('b3', 'b', 1000, 'heading', 'Other', 'h', 'n', 'm')",
    "INSERT INTO notes_fts (rowid, note_id, title, body) SELECT rowid, id, title, 'body of ' || title FROM notes",
};

// One statement as the store sends it, with the values to bind.
struct Case {
    QString sql;
    // The first value belongs to ?1 or to the first bare ?. A number may occur twice, as in the
    // notebook upsert, which uses ?1 to ?7 in both VALUES and SET and still takes seven values.
    QVariantList arguments;
};

// What the repository Parts describe, in the forms the repository writes them.
const QList<Case> &repositoryStatements()
{
    // The order matters, because the statements run one after another on the same data and later
    // ones see earlier changes. The upsert adds nb3, and the last statement deletes it and returns
    // that one id, with "none" matching nothing. Row 1 of the search table is deleted before it is
    // inserted again. The two block deletions remove b1 and b2 by id and then b3, as 'm' <= 'n',
    // so the search rebuild finds no blocks: group_concat yields NULL and COALESCE turns it into
    // an empty body. Queries that need the seeded rows therefore stand before the writes.
    static const QList<Case> cases = {
        {u"SELECT max(modified) AS modified FROM (SELECT max(modified) AS modified FROM notebooks\nUNION ALL\n"
         "SELECT max(modified) AS modified FROM folders\nUNION ALL\nSELECT max(modified) AS modified FROM notes) all_tables"_s, {}},
        {u"SELECT * FROM notes"_s, {}},
        {u"SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"_s, {}},
        {u"SELECT 1 FROM pragma_table_info(?1) WHERE name = 'modified'"_s, {u"notes"_s}},
        {u"SELECT name FROM pragma_table_info(?1) WHERE pk > 0"_s, {u"notes"_s}},
        {u"SELECT id, notebook_id, folder_id, title, preview, summary, style, position, created_at, deleted_at, "
         "audio_path, audio_duration_ms, audio_backup_id, audio_backup_bytes, pending, pinned FROM notes "
         "WHERE notebook_id = ? AND folder_id IS NULL AND is_deleted = 0 AND deleted_at IS NULL "
         "ORDER BY pinned DESC, title COLLATE NOCASE ASC, position"_s, {u"nb1"_s}},
        {u"SELECT * FROM notes WHERE id = ?1 AND is_deleted = 0 AND deleted_at IS NULL"_s, {u"c"_s}},
        {u"SELECT id, note_id, position, type, text, indent FROM note_blocks WHERE note_id = ? AND is_deleted = 0 "
         "ORDER BY position ASC"_s, {u"a"_s}},
        {u"SELECT n.id, n.title FROM notes_fts f JOIN notes n ON n.id = f.note_id "
         "LEFT JOIN notebooks nb ON nb.id = n.notebook_id "
         "WHERE notes_fts MATCH ?1 AND n.is_deleted = 0 AND n.deleted_at IS NULL AND (nb.deleted_at IS NULL) "
         "ORDER BY bm25(notes_fts), n.id LIMIT 100"_s, {u"\"body\"*"_s}},
        {u"SELECT nb.id, nb.name, nb.position FROM notebooks nb LEFT JOIN (SELECT notebook_id, "
         "MAX(COALESCE(updated_at, created_at)) AS last_at FROM notes WHERE is_deleted = 0 AND deleted_at IS NULL "
         "GROUP BY notebook_id) m ON m.notebook_id = nb.id WHERE nb.is_deleted = 0 ORDER BY m.last_at DESC, nb.id"_s, {}},
        {u"SELECT notebook_id, COUNT(*) AS count FROM notes WHERE is_deleted = 0 AND deleted_at IS NULL "
         "GROUP BY notebook_id HAVING count > 0 ORDER BY notebook_id"_s, {}},
        {u"SELECT id FROM notes WHERE pending = 1 AND is_deleted = 0 AND deleted_at IS NULL AND audio_path IS NULL "
         "AND audio_backup_id IS NULL AND (raw_transcript IS NULL OR TRIM(raw_transcript) = '')"_s, {}},
        {u"SELECT b.text FROM note_blocks b JOIN notes n ON n.id = b.note_id WHERE b.is_deleted = 0 "
         "AND n.is_deleted = 0 AND b.text LIKE '%attachments/%'"_s, {}},
        {u"SELECT id, CASE WHEN updated_at IS NULL THEN created_at ELSE updated_at END AS modified_at, "
         "CASE style WHEN 'prose' THEN 1 ELSE 0 END AS is_prose FROM notes WHERE notebook_id IN (?1, ?2) ORDER BY 2"_s,
         {u"nb1"_s, u"nb2"_s}},
        {u"SELECT COUNT(*) AS count FROM notes WHERE notebook_id IN (?, ?) AND is_deleted = 0"_s, {u"nb1"_s, u"nb2"_s}},
        {u"WITH RECURSIVE subtree(id) AS (SELECT id FROM folders WHERE id = ?1 UNION ALL "
         "SELECT f.id FROM folders f JOIN subtree s ON f.parent_id = s.id) SELECT id FROM subtree"_s, {u"f1"_s}},
        {u"SELECT EXISTS (SELECT 1 FROM notes WHERE id = ?1 AND is_deleted = 1) AS tombstoned"_s, {u"a"_s}},
        {u"SELECT n.id FROM notes n WHERE n.folder_id IN (SELECT id FROM folders WHERE deleted_at IS NOT NULL "
         "AND is_deleted = 0) AND n.is_deleted = 0"_s, {}},
        {u"SELECT id, name, position FROM notebooks WHERE is_deleted = 0 AND deleted_at IS NULL "
         "ORDER BY name COLLATE NOCASE ASC, position LIMIT ?1 OFFSET ?2"_s, {5, 0}},
        {u"SELECT id FROM notes ORDER BY id LIMIT ?, ?"_s, {1, 1}},
        {u"SELECT rowid FROM notes WHERE id = ?1"_s, {u"b"_s}},
        {u"SELECT DISTINCT n.notebook_id FROM notes AS n INNER JOIN folders AS f USING (notebook_id) "
         "WHERE n.title NOT LIKE 'x%' ESCAPE '\\' ORDER BY 1"_s, {}},
        {u"INSERT INTO notebooks (id, name, position, created_at, hlc, node_id, modified) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
         "ON CONFLICT (id) DO UPDATE SET id = ?1, name = ?2, position = ?3, created_at = ?4, hlc = ?5, node_id = ?6, "
         "modified = ?7 WHERE excluded.hlc > notebooks.hlc"_s,
         {u"nb3"_s, u"Synced"_s, 3000.0, 3, u"h9"_s, u"peer"_s, u"m9"_s}},
        {u"INSERT INTO notes (id, notebook_id, folder_id, title, preview, summary, style, position, created_at, hlc, "
         "node_id, modified) VALUES (?, ?, NULL, ?, '', '', 'outline', ?, ?, 'h', 'n', 'm')"_s,
         {u"d"_s, u"nb1"_s, u"New note"_s, 4000.0, 13}},
        {u"INSERT INTO note_versions (id, note_id, created_at, title, style, summary, blocks, hlc, node_id, modified) "
         "SELECT ?1, id, ?2, title, style, summary, ?3, 'h', 'n', 'm' FROM notes WHERE id = ?4"_s,
         {u"v1"_s, 99, u"[]"_s, u"a"_s}},
        {u"INSERT OR IGNORE INTO attachments (id, note_id, ext, bytes, created_at) VALUES (?1, ?2, ?3, ?4, ?5)"_s,
         {u"0123456789abcdef0123456789abcdef"_s, u"a"_s, u"png"_s, 10, 1}},
        {u"UPDATE attachments SET backed_up_at = NULL WHERE id IN (?1, ?2)"_s, {u"0123456789abcdef0123456789abcdef"_s, u"x"_s}},
        {u"UPDATE notes SET deleted_at = ?2 WHERE id = ?1"_s, {u"b"_s, 1234}},
        {u"UPDATE notes SET notebook_id = ?1 WHERE folder_id IN (?2, ?3)"_s, {u"nb2"_s, u"f1"_s, u"f2"_s}},
        {u"UPDATE notebooks SET name = name || ' (Synced)' WHERE id = ?1"_s, {u"nb1"_s}},
        {u"UPDATE notes SET audio_path = NULL, audio_duration_ms = NULL WHERE id = ?1 RETURNING id, audio_path"_s, {u"a"_s}},
        {u"UPDATE notes SET position = v.position FROM (SELECT ?1 AS id, ?2 AS position) AS v WHERE notes.id = v.id"_s,
         {u"a"_s, 500.0}},
        {u"UPDATE notes SET updated_at = ?2, preview = substr(?3, 1, 120), pending = CASE WHEN ?4 THEN 1 ELSE 0 END "
         "WHERE id = ?1"_s, {u"a"_s, 77, u"Preview text"_s, 0}},
        {u"DELETE FROM note_blocks WHERE id IN (?, ?, ?)"_s, {u"b1"_s, u"b2"_s, u"zz"_s}},
        {u"DELETE FROM note_blocks WHERE rowid IN (SELECT rowid FROM note_blocks WHERE is_deleted = 0 "
         "AND modified <= ?1 LIMIT 5000)"_s, {u"n"_s}},
        {u"DELETE FROM notes_fts WHERE rowid = ?1"_s, {1}},
        {u"INSERT INTO notes_fts (rowid, note_id, title, body) VALUES (?1, ?2, ?3, ?4)"_s, {1, u"a"_s, u"Apple"_s, u"x"_s}},
        {u"DELETE FROM notes_fts"_s, {}},
        {u"INSERT INTO notes_fts (rowid, note_id, title, body) SELECT n.rowid, n.id, n.title, COALESCE((SELECT "
         "group_concat(b.text, char(10)) FROM (SELECT text FROM note_blocks WHERE note_id = n.id AND is_deleted = 0 "
         "ORDER BY position) b), '') FROM notes n WHERE n.is_deleted = 0"_s, {}},
        {u"DELETE FROM notebooks WHERE id IN (?1, ?2) RETURNING id"_s, {u"nb3"_s, u"none"_s}},
    };
    // The list is a function-local static, built on the first call, so the returned reference
    // stays valid after the function ends.
    return cases;
}

// Sends the schema as it stands, without the parser or the writer. Both databases of the
// comparison thus start out equal, and any later difference comes from the rewritten statement.
void createSchema(test::SqliteTestDatabase &db)
{
    for (const char *statement : kSchema)
        db.run(QString::fromUtf8(statement));
}

// Reads the whole content of the database as one list of rows, for comparing two databases. It is
// needed because an INSERT, UPDATE or DELETE without RETURNING yields no rows, so its result alone
// would not show a wrong write. A table added to kSchema has to be named here as well, or changes
// to it go unnoticed.
SqlRows dump(test::SqliteTestDatabase &db)
{
    SqlRows rows;
    // The fixed table order and ORDER BY rowid put equal contents into equal sequence. Rowids are
    // part of the check in this way: rows inserted in another order would show up as a difference.
    for (const auto &table : {u"notebooks"_s, u"folders"_s, u"notes"_s, u"note_blocks"_s, u"note_versions"_s,
                              u"attachments"_s, u"notes_fts"_s})
        rows += db.run(u"SELECT * FROM "_s + table + u" ORDER BY rowid"_s);
    return rows;
}

} // namespace

// Feeds each statement through parser and writer, then runs the given text on one database and the
// written text on the other with the same arguments. The rows returned and the full contents must
// match after each step.
TEST(SqlRepositoryStatements, ParseAndWriteBackWithTheSameMeaning)
{
    // Two databases are needed because many statements write. On a single one the second run would
    // meet the changes of the first: the notebook rename would append ' (Synced)' twice, and the
    // plain insert of note d would hit its primary key.
    test::SqliteTestDatabase original;
    test::SqliteTestDatabase rewritten;
    createSchema(original);
    createSchema(rewritten);

    for (const auto &c : repositoryStatements()) {
        // Names the statement in failure output, and the second trace adds the written text once
        // it exists. If parsing throws, the first trace is the only clue to which entry was at
        // work.
        SCOPED_TRACE(c.sql.toStdString());
        Statement statement = parseStatement(c.sql);
        const QString written = writeSql(statement);
        SCOPED_TRACE(written.toStdString());
        // Writing what the writer wrote changes nothing more.
        EXPECT_EQ(writeSql(parseStatement(written)), written);

        // The given text sets the expected result. Both runs bind the same list, so the writer has
        // to keep parameter numbers: "SET deleted_at = ?2 WHERE id = ?1" with bare question marks
        // instead would bind 'b' as the time and 1234 as the id.
        const SqlRows expected = original.run(c.sql, c.arguments);
        EXPECT_EQ(rewritten.run(written, c.arguments), expected);
        // Compared after each statement and not once at the end, so the first report names the
        // statement that made the contents part. Later entries may then fail merely because they
        // work on differing data.
        EXPECT_EQ(dump(rewritten), dump(original));
    }
}

// Covers the table definitions, which the other test only runs as plain text. Each one must parse,
// and SQLite must accept what the writer makes of it.
TEST(SqlRepositoryStatements, SchemaStatementsParse)
{
    // The virtual table is not one the parser reads; it runs as written on the plain connection.
    for (const char *statement : kSchema) {
        const QString sql = QString::fromUtf8(statement);
        // The prefix lets through the ordinary tables, including the one with IF NOT EXISTS. It
        // leaves out CREATE VIRTUAL TABLE and the INSERT statements.
        if (sql.startsWith(u"CREATE TABLE"_s)) {
            // A new database for each definition, so none depends on an earlier table.
            test::SqliteTestDatabase db;
            // Parsing, writing and running sit in one expression, so an exception from any of the
            // three fails the check and prints the definition.
            EXPECT_NO_THROW(db.run(writeSql(parseStatement(sql)))) << statement;
        }
    }
}
