/*
 * Keeps a full-text index of note titles and block texts, and answers searches from it. An index
 * row borrows the rowid of its note, which lets a write replace the right row and lets a search
 * join back to the notes table. Index writes go straight to the database connection, while notes
 * are read through the CRDT layer. A rebuild keeps trashed notes indexed, and the search leaves
 * them out when it runs.
 */
#include "core/data/attachments/attachment_refs.h"
#include "core/data/executor_api.h"
#include "core/data/notes/note_repository.h"
#include "platform/db/db_connection.h"
#include "platform/text/trim.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

constexpr int kMaxResults = 100;

QString searchBody(const QList<NoteBlock> &blocks)
{
    QStringList texts;
    texts.reserve(blocks.size());
    for (const NoteBlock &block : blocks)
        texts.append(stripImageTokens(block.text));
    return texts.join(u'\n');
}

} // namespace

// Both statements find the rowid through the notes table, so the note must already be stored: for
// an unknown id the SELECT yields nothing and no index row is written.
QCoro::Task<void> NoteRepository::_writeFtsRow(DatabaseApi &api, QString noteId, QString title,
                                               QList<NoteBlock> blocks)
{
    const QString body = searchBody(blocks);
    // Both statements in one batch, so that a failure never leaves the note without its row.
    auto writing = api.executeBatch([noteId, title, body](WriteApi &batch) {
        batch.execute(u"DELETE FROM notes_fts WHERE rowid = (SELECT rowid FROM notes WHERE id = ?1)"_s, {noteId});
        batch.execute(u"INSERT OR REPLACE INTO notes_fts (rowid, note_id, title, body) "
                      "SELECT rowid, id, ?2, ?3 FROM notes WHERE id = ?1"_s,
                      {noteId, title, body});
    });
    co_await writing;
}

QCoro::Task<void> NoteRepository::_updateFts(QString noteId, QString title, QList<NoteBlock> blocks)
{
    // The wrapper lives in this coroutine's frame, so the reference passed to _writeFtsRow stays
    // valid until the await below is done.
    ExecutorApi plain(m_database.crdt().connection());
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto writing = _writeFtsRow(plain, std::move(noteId), std::move(title), std::move(blocks));
    co_await writing;
}

QCoro::Task<void> NoteRepository::rebuildFtsForNotes(QSet<QString> noteIds)
{
    for (const QString &noteId : std::as_const(noteIds)) {
        auto reading = m_database.crdt().query(u"SELECT title FROM notes WHERE id = ?1 AND is_deleted = 0"_s, {noteId});
        const SqlRows rows = co_await reading;
        // No live note has this id. The row is dropped by its own note_id, because the notes row
        // that would give the rowid may be gone.
        if (rows.isEmpty()) {
            auto dropping
                = m_database.crdt().connection().execute(u"DELETE FROM notes_fts WHERE note_id = ?1"_s, {noteId});
            co_await dropping;
            continue;
        }
        auto blocksReading = _getBlocks(noteId);
        QList<NoteBlock> blocks = co_await blocksReading;
        auto writing = _updateFts(noteId, rows.front().value(u"title"_s).toString(), std::move(blocks));
        co_await writing;
    }
}

// Turns typed text into an FTS prefix query: each word is quoted, its inner quotes doubled, and
// followed by a star. The input foo "bar becomes "foo"* """bar"*, so query operators in the text
// are matched as plain words. Blank input gives an empty string.
QString NoteRepository::_ftsQuery(const QString &query)
{
    QStringList terms;
    QString piece;
    const QString trimmed = trimWs(query);
    const auto flush = [&] {
        if (piece.isEmpty())
            return;
        terms.append(u'"' + QString(piece).replace(u'"', u"\"\""_s) + u"\"*"_s);
        piece.clear();
    };
    for (const QChar c : trimmed) {
        if (isWs(c))
            flush();
        else
            piece.append(c);
    }
    flush();
    return terms.join(u' ');
}

QCoro::Task<QList<Note>> NoteRepository::search(QString query)
{
    const QString match = _ftsQuery(query);
    if (match.isEmpty())
        co_return QList<Note>();
    // A search row shares its note's rowid, so each match finds its note in one step; the note id
    // is still compared, so that a row could never stand for another note.
    static const QString kSearch
        = u"SELECT %1 FROM notes_fts JOIN notes n ON n.rowid = notes_fts.rowid AND n.id = notes_fts.note_id "
          "WHERE notes_fts MATCH ?1 AND n.is_deleted = 0 AND n.deleted_at IS NULL AND %2 "
          "ORDER BY notes_fts.rank LIMIT %3"_s.arg(_listColumns(u"n"_s), _visibleContainer(u"n"_s),
                                                   QString::number(kMaxResults));
    auto reading = m_database.crdt().query(kSearch, {match});
    const SqlRows rows = co_await reading;
    co_return _buildNotes(rows);
}

} // namespace orvane
