/*
 * Writes notes together with what hangs on them: block rows, the search row and the attachment
 * index. createNote and updateNote gather their values first, then hand copies to a helper that
 * writes everything in one transaction, and settle attachment files only after it. updateNote
 * fills absent fields from the stored note, because its statement sets all its columns; a given
 * body goes through _diffBlocks, which touches only block rows that differ. Trashing, moving,
 * pinning and clearing are single UPDATE statements that leave blocks and search row alone.
 */
#include "core/data/id_chunks.h"
#include "core/data/notes/note_repository.h"
#include "merrow/crdt_executor.h"
#include "platform/db/db_connection.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// The gap between neighbouring positions, for blocks and notes alike: the first gets 1000, the
// second 2000.
constexpr double kPositionStep = 1000.0;

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariant nullable(const std::optional<qint64> &number)
{
    return number ? QVariant::fromValue<qint64>(*number) : QVariant();
}

const QString kInsertBlock = u"INSERT INTO note_blocks (id, note_id, position, type, text, indent) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"_s;

// The order matches ?1 to ?6 of kInsertBlock. The row always gets a fresh id; one that the block
// carries is not used.
QVariantList blockArguments(const QString &noteId, double position, const NoteBlock &block)
{
    return {newUuid(), noteId, position, enumName(block.type), block.text, block.indent};
}

// What a note's write derives from its title and text besides its own rows: the search row and
// the index rows of its attachments. They go into the note's own transaction, on its unstamped
// side, so that a write that dies half way never leaves the note without them.
struct DerivedRows {
    QString noteId;
    QString title;
    /// The note's effective blocks, for the search row.
    QList<NoteBlock> blocks;
    /// Blocks whose attachments to index, with the staged copies they may use; none when the
    /// write leaves the body as it is.
    std::optional<QList<NoteBlock>> indexedBlocks;
    // Read only when indexedBlocks is set, so attachments given to updateNote without a body have
    // no effect on the index.
    std::optional<QList<StagedAttachment>> staged;
};

// Fills `dropped` with the staged entries the body does not reference; their files go once the
// transaction has committed.
QCoro::Task<void> writeDerivedRows(CrdtExecutor &transaction, DerivedRows derived,
                                   std::shared_ptr<QList<StagedAttachment>> dropped)
{
    auto indexing
        = NoteRepository::_writeFtsRow(transaction.unstamped(), derived.noteId, derived.title, derived.blocks);
    co_await indexing;
    // Without a given body `dropped` stays the empty list its creator made.
    if (derived.indexedBlocks) {
        auto attaching = NoteRepository::_indexAttachments(transaction.unstamped(), derived.noteId,
                                                           std::move(*derived.indexedBlocks), derived.staged);
        *dropped = co_await attaching;
    }
}

// The note row and its blocks under the transaction's one clock value, with its derived rows.
// The rows go to the connection together: one call for them all rather than one per row.
QCoro::Task<void> insertNote(CrdtExecutor &transaction, QVariantList row, QList<QVariantList> blocks,
                             DerivedRows derived, std::shared_ptr<QList<StagedAttachment>> dropped)
{
    QList<CrdtExecutor::Statement> rows;
    rows.reserve(blocks.size() + 1);
    // ?1 to ?15 take the entries of createNote's row by index, so a new column has to be added in
    // both places at the same spot.
    rows.append({u"INSERT INTO notes (id, notebook_id, folder_id, title, preview, summary, style, position, "
                 "created_at, updated_at, raw_transcript, capture_stats, audio_path, audio_duration_ms, pending) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"_s,
                 std::move(row)});
    for (QVariantList &block : blocks)
        rows.append({kInsertBlock, std::move(block)});
    auto inserting = transaction.executeAll(std::move(rows));
    co_await inserting;
    auto deriving = writeDerivedRows(transaction, std::move(derived), std::move(dropped));
    co_await deriving;
}

QCoro::Task<void> writeUpdate(CrdtExecutor &transaction, QVariantList row, QString noteId,
                              std::optional<QList<NoteBlock>> blocks, DerivedRows derived,
                              std::shared_ptr<QList<StagedAttachment>> dropped)
{
    // ?1 to ?12 follow the row built in updateNote, with the note id last. The order is not that
    // of insertNote: style comes before summary here and after it there, so the two rows cannot be
    // exchanged.
    auto updating = transaction.execute(
        u"UPDATE notes SET title = ?1, preview = ?2, style = ?3, summary = ?4, alt_generation = ?5, updated_at = ?6, "
        "raw_transcript = ?7, capture_stats = ?8, audio_path = ?9, audio_duration_ms = ?10, pending = ?11 "
        "WHERE id = ?12"_s,
        std::move(row));
    co_await updating;
    // An absent body leaves the block rows alone, while a given but empty one removes them all,
    // since _diffBlocks then finds every stored row surplus.
    if (blocks) {
        auto diffing = NoteRepository::_diffBlocks(transaction, std::move(noteId), std::move(*blocks));
        co_await diffing;
    }
    auto deriving = writeDerivedRows(transaction, std::move(derived), std::move(dropped));
    co_await deriving;
}

// The block's new text, and the note's preview, time and search row with it.
QCoro::Task<void> writeTaskToggle(CrdtExecutor &transaction, QString noteId, QString blockId, bool checked)
{
    // Asking for the note id as well means a block of another note, or one already deleted, ends
    // the call before anything is written.
    auto readingBlock = transaction.query(
        u"SELECT text FROM note_blocks WHERE id = ?1 AND note_id = ?2 AND is_deleted = 0"_s, {blockId, noteId});
    const SqlRows blockRows = co_await readingBlock;
    if (blockRows.isEmpty())
        co_return;
    const QString text = NoteBlock::setTaskChecked(blockRows.front().value(u"text"_s).toString(), checked);
    auto writingBlock = transaction.execute(u"UPDATE note_blocks SET text = ?1 WHERE id = ?2 AND note_id = ?3"_s,
                                            {text, blockId, noteId});
    co_await writingBlock;

    // The search row is written whole, so it needs the title although the toggle does not change
    // it.
    auto readingNote = transaction.query(u"SELECT title FROM notes WHERE id = ?1"_s, {noteId});
    const SqlRows noteRows = co_await readingNote;
    if (noteRows.isEmpty())
        co_return;
    const QString title = noteRows.front().value(u"title"_s).toString();
    // Read through the same transaction and after the block's UPDATE, so that the preview and the
    // search row are built from the new text.
    auto readingBlocks = NoteRepository::_getBlocks(transaction, noteId);
    QList<NoteBlock> blocks = co_await readingBlocks;
    auto writingNote = transaction.execute(
        u"UPDATE notes SET preview = ?1, updated_at = ?2 WHERE id = ?3"_s,
        {NoteRepository::_previewFrom(blocks), QVariant::fromValue<qint64>(NoteRepository::_now()), noteId});
    co_await writingNote;
    auto indexing = NoteRepository::_writeFtsRow(transaction.unstamped(), noteId, title, std::move(blocks));
    co_await indexing;
}

QCoro::Task<void> writeOrder(CrdtExecutor &transaction, QStringList noteIds)
{
    // Numbers the notes afresh in list order: ids at index 0, 1 and 2 get 1000, 2000 and 3000.
    // Notes missing from the list keep the position they had, so a caller should pass the whole
    // list it shows.
    for (qsizetype i = 0; i < noteIds.size(); ++i) {
        auto updating = transaction.execute(u"UPDATE notes SET position = ?1 WHERE id = ?2"_s,
                                            {double(i + 1) * kPositionStep, noteIds.at(i)});
        co_await updating;
    }
}

// Leaves out the search row and the attachments, which deleteNote handles before and after this
// transaction.
QCoro::Task<void> deleteNoteRows(CrdtExecutor &transaction, QString noteId)
{
    auto blocks = transaction.execute(u"DELETE FROM note_blocks WHERE note_id = ?1"_s, {noteId});
    co_await blocks;
    auto versions = transaction.execute(u"DELETE FROM note_versions WHERE note_id = ?1"_s, {noteId});
    co_await versions;
    auto note = transaction.execute(u"DELETE FROM notes WHERE id = ?1"_s, {noteId});
    co_await note;
}

} // namespace

QCoro::Task<QString> NoteRepository::createNote(NewNote note)
{
    const QString id = newUuid();
    const qint64 now = _now();
    double position = 0.0;
    if (note.position) {
        position = *note.position;
    } else {
        // Puts the note one step past the highest position in use: with 4000 as the highest it
        // gets 5000.
        auto positioning = nextNotePosition();
        position = co_await positioning;
    }

    // Both times come from the same `now`, so created_at and updated_at start out equal. The two
    // bare QVariants are audio_path and audio_duration_ms: a new note has no audio until an update
    // sets them.
    QVariantList row{id,
                     note.notebookId,
                     nullable(note.folderId),
                     note.title,
                     _previewFrom(note.blocks),
                     note.summary.join(u'\n'),
                     enumName(note.style),
                     position,
                     now,
                     now,
                     nullable(note.rawTranscript),
                     note.captureStats ? QVariant(note.captureStats->encode()) : QVariant(),
                     QVariant(),
                     QVariant(),
                     note.pending ? 1 : 0};
    QList<QVariantList> blockRows;
    blockRows.reserve(note.blocks.size());
    for (qsizetype i = 0; i < note.blocks.size(); ++i)
        blockRows.append(blockArguments(id, double(i + 1) * kPositionStep, note.blocks.at(i)));

    std::optional<QList<StagedAttachment>> staged;
    // An empty list goes on as no list, the same value updateNote passes when its caller gives no
    // attachments.
    if (!note.attachments.isEmpty())
        staged = note.attachments;
    // The blocks go in twice, once for the search row and once as the body to index; a new note
    // always has its attachments indexed.
    DerivedRows derived{id, note.title, note.blocks, note.blocks, std::move(staged)};
    // Shared because the lambda below captures by copy: the list that writeDerivedRows fills
    // inside the transaction is the one read after it.
    auto dropped = std::make_shared<QList<StagedAttachment>>();

    // The row, its blocks, its search row and its attachment index in one transaction: a
    // failure (or the end of the process) between them must not leave a note without its text,
    // findable under stale words, or with images that are never backed up.
    auto writing = m_database.crdt().transaction([row, blockRows, derived, dropped](CrdtExecutor &transaction) {
        // The captures are const here, so insertNote receives copies it may move from. They live
        // in its own coroutine frame, and the task does not depend on the lambda staying alive.
        return insertNote(transaction, row, blockRows, derived, dropped);
    });
    co_await writing;

    // An exception from the transaction leaves before this point, so no files are settled for a
    // note that was not written.
    auto settling = _settleAttachments(id, *dropped);
    co_await settling;
    co_return id;
}

QCoro::Task<void> NoteRepository::updateNote(QString noteId, NoteUpdate changes)
{
    // When getNote finds nothing the call ends silently, with no row written and no attachment
    // settled.
    auto reading = getNote(noteId);
    const std::optional<Note> current = co_await reading;
    if (!current)
        co_return;

    // writeUpdate sets all its columns, so each field missing from `changes` must take the current
    // value here or it would be overwritten.
    const QString title = changes.title.value_or(current->title);
    const QList<NoteBlock> blocks = changes.blocks.value_or(current->blocks);
    const NoteStyle style = changes.style.value_or(current->style);
    const QStringList summary = changes.summary.value_or(current->summary);
    // From here on the note's own field can be empty too, but an empty change still means "keep".
    // The NULLs are set by clearAltGeneration and deleteNoteAudio instead.
    const std::optional<AltGeneration> altGeneration
        = changes.altGeneration ? changes.altGeneration : current->altGeneration;
    const std::optional<QString> rawTranscript = changes.rawTranscript ? changes.rawTranscript : current->rawTranscript;
    const std::optional<CaptureStats> captureStats
        = changes.captureStats ? changes.captureStats : current->captureStats;
    const std::optional<QString> audioPath = changes.audioPath ? changes.audioPath : current->audioPath;
    const std::optional<qint64> audioDurationMs
        = changes.audioDurationMs ? changes.audioDurationMs : current->audioDurationMs;
    const bool pending = changes.pending.value_or(current->pending);

    // updated_at is renewed by each update that finds its note, even when `changes` holds nothing.
    QVariantList row{title,
                     _previewFrom(blocks),
                     enumName(style),
                     summary.join(u'\n'),
                     altGeneration ? QVariant(altGeneration->encode()) : QVariant(),
                     _now(),
                     nullable(rawTranscript),
                     captureStats ? QVariant(captureStats->encode()) : QVariant(),
                     nullable(audioPath),
                     nullable(audioDurationMs),
                     pending ? 1 : 0,
                     noteId};
    // The search row is rewritten always, even when only other fields changed; the attachment
    // index only when the body was given.
    DerivedRows derived{noteId, title, blocks, changes.blocks, changes.attachments};
    auto dropped = std::make_shared<QList<StagedAttachment>>();
    auto writing = m_database.crdt().transaction(
        [row, noteId, newBlocks = changes.blocks, derived, dropped](CrdtExecutor &transaction) {
            return writeUpdate(transaction, row, noteId, newBlocks, derived, dropped);
        });
    co_await writing;

    if (changes.blocks) {
        auto settling = _settleAttachments(noteId, *dropped);
        co_await settling;
    }
}

// Matches stored rows and new blocks by index, not by id, so an id stays with its place rather
// than its text. With A, B, C stored and A, C given, the first row is left alone, the second is
// rewritten from B to C, and the third is deleted. A block inserted at the front rewrites the rows
// after it wherever neighbours differ.
QCoro::Task<void> NoteRepository::_diffBlocks(CrdtExecutor &transaction, QString noteId, QList<NoteBlock> blocks)
{
    auto reading = transaction.query(u"SELECT id, position, type, text, indent FROM note_blocks "
                                     "WHERE note_id = ?1 AND is_deleted = 0 ORDER BY position ASC"_s,
                                     {noteId});
    const SqlRows stored = co_await reading;

    // With one side longer than the other, only one of the two later steps has work: inserting the
    // extra blocks or deleting the surplus rows.
    const qsizetype common = std::min(stored.size(), blocks.size());
    for (qsizetype i = 0; i < common; ++i) {
        const SqlRow &row = stored.at(i);
        const NoteBlock &block = blocks.at(i);
        // The stored indent truncated, none reading as 0 (toDouble gives 0 for null).
        const double storedIndent = std::trunc(row.value(u"indent"_s).toDouble());
        if (row.value(u"type"_s).toString() == enumName(block.type) && row.value(u"text"_s).toString() == block.text
            && storedIndent == double(block.indent))
            continue;
        auto updating = transaction.execute(
            u"UPDATE note_blocks SET type = ?1, text = ?2, indent = ?3 WHERE id = ?4 AND note_id = ?5"_s,
            {enumName(block.type), block.text, block.indent, row.value(u"id"_s), noteId});
        co_await updating;
    }

    // New blocks continue from the last stored position, not from the row count: after rows at
    // 1000 and 2500 they get 3500 and 4500. Matched rows keep their positions, so the order holds.
    // An empty note starts at 1000, as in createNote.
    double position = stored.isEmpty() ? 0.0 : stored.last().value(u"position"_s).toDouble();
    for (qsizetype i = common; i < blocks.size(); ++i) {
        position += kPositionStep;
        auto inserting = transaction.execute(kInsertBlock, blockArguments(noteId, position, blocks.at(i)));
        co_await inserting;
    }

    QStringList surplus;
    for (qsizetype i = common; i < stored.size(); ++i)
        surplus.append(stored.at(i).value(u"id"_s).toString());
    // One statement per chunk, because SQLite limits how many parameters a statement can bind and
    // a shortened body may leave many ids.
    for (const QStringList &chunk : chunkIds(surplus)) {
        QVariantList arguments;
        arguments.reserve(chunk.size());
        for (const QString &id : chunk)
            arguments.append(id);
        auto deleting = transaction.execute(
            u"DELETE FROM note_blocks WHERE id IN (%1)"_s.arg(numberedPlaceholders(chunk.size())), arguments);
        co_await deleting;
    }
}

QCoro::Task<void> NoteRepository::deleteNote(QString noteId)
{
    // Collected before any row goes, since _forgetAttachments needs the list after the note is
    // deleted.
    auto reading = attachmentsForNote(noteId);
    QList<AttachmentRow> attachments = co_await reading;
    // The search row is found through the rowid of its note, so it has to go while the note row
    // can still be looked up.
    auto unindexing = m_database.crdt().connection().execute(
        u"DELETE FROM notes_fts WHERE rowid = (SELECT rowid FROM notes WHERE id = ?1)"_s, {noteId});
    co_await unindexing;
    auto deleting = m_database.crdt().transaction(
        [noteId](CrdtExecutor &transaction) { return deleteNoteRows(transaction, noteId); });
    co_await deleting;
    // Comes last, so an exception while deleting the rows leaves the attachments in place.
    auto forgetting = _forgetAttachments(std::move(attachments));
    co_await forgetting;
}

// Sets only deleted_at. Blocks, versions, search row and attachments stay, which is why
// restoreNote needs nothing more than to set it back to NULL. Trashing again replaces the time.
QCoro::Task<void> NoteRepository::trashNote(QString noteId)
{
    auto writing = m_database.crdt().execute(u"UPDATE notes SET deleted_at = ?1 WHERE id = ?2"_s,
                                             {QVariant::fromValue<qint64>(_now()), noteId});
    co_await writing;
}

QCoro::Task<void> NoteRepository::restoreNote(QString noteId)
{
    auto writing = m_database.crdt().execute(u"UPDATE notes SET deleted_at = NULL WHERE id = ?1"_s, {noteId});
    co_await writing;
}

// An empty folderId is written as NULL and takes the note out of its folder; it does not mean
// "keep", as an empty field does in updateNote.
QCoro::Task<void> NoteRepository::moveNote(QString noteId, QString notebookId, std::optional<QString> folderId)
{
    auto writing = m_database.crdt().execute(u"UPDATE notes SET notebook_id = ?1, folder_id = ?2 WHERE id = ?3"_s,
                                             {notebookId, nullable(folderId), noteId});
    co_await writing;
}

// Does not renew updated_at, and neither do trashing, restoring, moving or reordering.
QCoro::Task<void> NoteRepository::setPinned(QString noteId, bool pinned)
{
    auto writing
        = m_database.crdt().execute(u"UPDATE notes SET pinned = ?1 WHERE id = ?2"_s, {pinned ? 1 : 0, noteId});
    co_await writing;
}

QCoro::Task<void> NoteRepository::setNoteOrder(QStringList noteIds)
{
    if (noteIds.isEmpty())
        co_return;
    // One transaction for all positions, so a failure does not leave the list half renumbered. An
    // empty list never opens one.
    auto writing = m_database.crdt().transaction(
        [noteIds](CrdtExecutor &transaction) { return writeOrder(transaction, noteIds); });
    co_await writing;
}

// Spans all notebooks and does not look at deleted_at, so notes in the trash count too and a new
// note does not land on the position of one that may be restored.
QString NoteRepository::_nextPositionSql()
{
    return u"SELECT MAX(position) AS top FROM notes WHERE is_deleted = 0"_s;
}

QCoro::Task<double> NoteRepository::nextNotePosition()
{
    auto reading = m_database.crdt().query(_nextPositionSql());
    const SqlRows rows = co_await reading;
    // MAX over no notes still returns one row, holding NULL, so the null check is what catches an
    // empty table; the first note then gets 1000.
    const QVariant top = rows.isEmpty() ? QVariant() : rows.front().valueAt(0);
    co_return top.isNull() ? kPositionStep : top.toDouble() + kPositionStep;
}

QCoro::Task<void> NoteRepository::toggleTaskBlock(QString noteId, QString blockId, bool checked)
{
    // The block text, preview, time and search row change in one transaction, so the preview and
    // search text cannot fall out of step with the block.
    auto writing = m_database.crdt().transaction([noteId, blockId, checked](CrdtExecutor &transaction) {
        return writeTaskToggle(transaction, noteId, blockId, checked);
    });
    co_await writing;
}

// Clears only the two columns and leaves the file itself alone, so a caller that still needs the
// path must read it beforehand.
QCoro::Task<void> NoteRepository::deleteNoteAudio(QString noteId)
{
    auto writing = m_database.crdt().execute(
        u"UPDATE notes SET audio_path = NULL, audio_duration_ms = NULL WHERE id = ?1"_s, {noteId});
    co_await writing;
}

// Used by restoreNoteVersion as well, for versions that hold no alternate generation.
QCoro::Task<void> NoteRepository::clearAltGeneration(QString noteId)
{
    auto writing = m_database.crdt().execute(u"UPDATE notes SET alt_generation = NULL WHERE id = ?1"_s, {noteId});
    co_await writing;
}

} // namespace orvane
