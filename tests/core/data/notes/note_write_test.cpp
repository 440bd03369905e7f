/*
 * Checks what each kind of note write leaves in the database, by calling the repository and then
 * reading the tables raw, tombstones included. The helpers that write directly only prepare states
 * the repository would not produce on demand, such as an old updated_at or a trigger that refuses
 * a row. Rows written in one transaction share an hlc value, so comparing hlc before and after
 * shows which rows a call touched and whether they landed together. Where a call must write
 * nothing, or must roll back, a text fingerprint of the tables is taken before and compared after.
 */
#include "support/note_store_fixture.h"

#include "core/data/attachments/attachment_store.h"
#include "core/data/id_chunks.h"
#include "platform/db/sql_exception.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

class NoteWrite : public NoteStoreTest
{
protected:
    /// Every block row of the note, tombstones included, in position order.
    SqlRows blockRows(const QString &noteId)
    {
        // Position order lets the tests pair rows by index before and after an update. Tombstones
        // have to stay in the result, or the rows behind them would shift and be compared with the
        // wrong partner.
        return rows(u"SELECT id, position, type, text, indent, is_deleted, hlc FROM note_blocks WHERE note_id = ?1 "
                    "ORDER BY position"_s,
                    {noteId});
    }
    SqlRow noteRow(const QString &noteId) { return rows(u"SELECT * FROM notes WHERE id = ?1"_s, {noteId}).value(0); }
    /// A fingerprint of every replicated and search row, to show that nothing was written.
    QString everything()
    {
        QStringList parts;
        for (const QString &table : {u"notes"_s, u"note_blocks"_s, u"notes_fts"_s}) {
            // Selecting every column brings in the clock columns too, so a row rewritten with the
            // same values but a new stamp still changes the fingerprint. The rowid order keeps two
            // readings comparable.
            for (const SqlRow &row : rows(u"SELECT * FROM %1 ORDER BY rowid"_s.arg(table))) {
                QStringList values;
                for (const QVariant &value : row.values())
                    values.append(value.toString());
                parts.append(values.join(u'|'));
            }
        }
        return parts.join(u'\n');
    }
};

TEST_F(NoteWrite, CreateStoresTheRowAndBlocksUnderOneClockValue)
{
    const QString book = notebook();
    NewNote draft;
    draft.title = u"Three"_s;
    draft.notebookId = book;
    // The ids given here are ignored: the checks below want fresh, distinct uuids in the stored
    // rows. The mix of types matters for the preview, which passes over the heading and the bullet
    // and takes the paragraph.
    draft.blocks = {NoteBlock{u"mine-1"_s, NoteBlockType::heading, u"Head"_s, 1},
                    NoteBlock{u"mine-2"_s, NoteBlockType::bullet, u"Item"_s, 2},
                    NoteBlock{u"mine-3"_s, NoteBlockType::paragraph, u"[x] Done"_s, 0}};
    draft.summary = {u"s1"_s, u"s2"_s};
    const QString id = syncWait(repo().createNote(draft));

    EXPECT_FALSE(QUuid::fromString(id).isNull());
    const SqlRow note = noteRow(id);
    EXPECT_EQ(note.value(u"created_at"_s), note.value(u"updated_at"_s));
    // The first note of an empty store lands one step of 1000 above zero.
    EXPECT_EQ(note.value(u"position"_s).toDouble(), 1000.0);
    EXPECT_EQ(note.value(u"summary"_s).toString(), u"s1\ns2"_s);
    EXPECT_EQ(note.value(u"style"_s).toString(), u"outline"_s);
    // The preview drops the task marker, while the search body checked further down keeps "[x]
    // Done" as it was typed.
    EXPECT_EQ(note.value(u"preview"_s).toString(), u"Done"_s);
    EXPECT_EQ(note.value(u"pending"_s).toLongLong(), 0);
    EXPECT_EQ(note.value(u"pinned"_s).toLongLong(), 0);
    EXPECT_TRUE(note.value(u"alt_generation"_s).isNull());

    const SqlRows blocks = blockRows(id);
    ASSERT_EQ(blocks.size(), 3);
    QStringList blockIds;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks.at(i).value(u"position"_s).toDouble(), 1000.0 * (i + 1));
        // A shared clock value shows that the note and its blocks were stamped together.
        EXPECT_EQ(blocks.at(i).value(u"hlc"_s), note.value(u"hlc"_s)) << "one transaction";
        blockIds.append(blocks.at(i).value(u"id"_s).toString());
        EXPECT_FALSE(QUuid::fromString(blockIds.last()).isNull());
        EXPECT_FALSE(blockIds.last().startsWith(u"mine"_s));
    }
    EXPECT_EQ(QSet<QString>(blockIds.begin(), blockIds.end()).size(), 3);
    EXPECT_EQ(blocks.at(1).value(u"type"_s).toString(), u"bullet"_s);
    EXPECT_EQ(blocks.at(1).value(u"indent"_s).toLongLong(), 2);
    EXPECT_EQ(scalar(u"SELECT body FROM notes_fts WHERE note_id = ?1"_s, {id}).toString(), u"Head\nItem\n[x] Done"_s);

    // The next note goes after it unless a position is given.
    EXPECT_EQ(noteRow(create(u"Next"_s, {}, book)).value(u"position"_s).toDouble(), 2000.0);
    // A given position is stored as it is, without being moved to a multiple of 1000. Using the
    // same draft again is fine although its blocks still carry the same ids, because those are
    // replaced on creation.
    draft.position = 42.5;
    EXPECT_EQ(noteRow(syncWait(repo().createNote(draft))).value(u"position"_s).toDouble(), 42.5);
}

TEST_F(NoteWrite, CreateLeavesNoRowWhenABlockCannotBeStored)
{
    const QString book = notebook();
    // A temporary trigger belongs to the connection that creates it and leaves the schema of the
    // file alone. It aborts only the insert of the text "boom", so the rest of the creation runs
    // as usual until then.
    plain(u"CREATE TEMP TRIGGER refuse_block BEFORE INSERT ON note_blocks WHEN NEW.text = 'boom' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);

    // The refused text is the second block, so the zero counts below show that neither the note
    // row nor the block before it outlives the failure.
    EXPECT_THROW(create(u"Broken"_s, {u"fine"_s, u"boom"_s}, book), SqlException);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM notes"_s).toLongLong(), 0);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM note_blocks"_s).toLongLong(), 0);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM notes_fts"_s).toLongLong(), 0);
}

TEST_F(NoteWrite, BlocksAreMatchedByIndex)
{
    // One body replacement and its expected effect. The indexes in rewritten refer to stored rows
    // that stay live but get a new clock value; appended counts new rows, and tombstoned counts
    // rows marked deleted.
    struct Case {
        const char *what;
        QList<NoteBlock> before;
        QList<NoteBlock> after;
        QList<int> rewritten;
        int appended;
        int tombstoned;
    };
    const auto p = [](const QString &text, int indent = 0) {
        return NoteBlock{QString(), NoteBlockType::paragraph, text, indent};
    };
    // Blocks are compared by index and not by content. Putting X between A and B leaves index 0
    // alone, rewrites index 1 from B to X and index 2 from C to B, and appends C as a fourth row.
    // Everything behind an insertion is therefore rewritten, while cutting the tail only marks
    // rows deleted.
    const Case cases[] = {
        {"insert in the middle", {p(u"A"_s), p(u"B"_s), p(u"C"_s)}, {p(u"A"_s), p(u"X"_s), p(u"B"_s), p(u"C"_s)},
         {1, 2}, 1, 0},
        {"cut to the first", {p(u"A"_s), p(u"B"_s), p(u"C"_s)}, {p(u"A"_s)}, {}, 0, 2},
        {"indent only", {p(u"A"_s), p(u"B"_s)}, {p(u"A"_s), p(u"B"_s, 1)}, {1}, 0, 0},
        {"type only",
         {p(u"A"_s)},
         {NoteBlock{QString(), NoteBlockType::quote, u"A"_s, 0}},
         {0},
         0,
         0},
        {"into an empty body", {}, {p(u"A"_s), p(u"B"_s)}, {}, 2, 0},
        {"to an empty body", {p(u"A"_s), p(u"B"_s)}, {}, {}, 0, 2},
    };
    const QString book = notebook();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NewNote draft;
        draft.title = u"Body"_s;
        draft.notebookId = book;
        draft.blocks = c.before;
        const QString id = syncWait(repo().createNote(draft));
        const SqlRows before = blockRows(id);

        NoteUpdate update;
        update.blocks = c.after;
        syncWait(repo().updateNote(id, update));

        const SqlRows after = blockRows(id);
        QList<int> rewritten;
        int tombstoned = 0;
        // Pairing by index works because surplus rows are tombstoned, not removed, and appended
        // rows get higher positions. The result after the update is thus the old rows in their old
        // order, followed by any new ones.
        for (qsizetype i = 0; i < before.size(); ++i) {
            const SqlRow &old = before.at(i);
            const SqlRow &now = after.at(i);
            ASSERT_EQ(now.value(u"id"_s), old.value(u"id"_s)) << "stored rows keep their ids and positions";
            EXPECT_EQ(now.value(u"position"_s), old.value(u"position"_s));
            // Tombstones are counted and skipped before the clock comparison, since marking a row
            // deleted stamps it as well and it would otherwise be taken for a rewrite.
            if (now.value(u"is_deleted"_s).toLongLong() != 0) {
                ++tombstoned;
                continue;
            }
            if (now.value(u"hlc"_s) != old.value(u"hlc"_s))
                rewritten.append(int(i));
        }
        EXPECT_EQ(rewritten, c.rewritten);
        EXPECT_EQ(tombstoned, c.tombstoned);
        EXPECT_EQ(after.size() - before.size(), c.appended);
        // New rows continue from the last stored position in steps of 1000. With three stored
        // blocks the appended one gets 4000; with an empty body the two new ones get 1000 and
        // 2000.
        double last = before.isEmpty() ? 0.0 : before.last().value(u"position"_s).toDouble();
        for (qsizetype i = before.size(); i < after.size(); ++i) {
            last += 1000.0;
            EXPECT_EQ(after.at(i).value(u"position"_s).toDouble(), last);
        }

        // The raw rows show how the change was stored; this shows that a reader gets exactly the
        // new body, with tombstones left out and the order kept.
        const std::optional<Note> note = syncWait(repo().getNote(id));
        ASSERT_TRUE(note.has_value());
        ASSERT_EQ(note->blocks.size(), c.after.size());
        for (qsizetype i = 0; i < c.after.size(); ++i) {
            EXPECT_EQ(note->blocks.at(i).text, c.after.at(i).text);
            EXPECT_EQ(note->blocks.at(i).type, c.after.at(i).type);
            EXPECT_EQ(note->blocks.at(i).indent, c.after.at(i).indent);
        }
    }
}

TEST_F(NoteWrite, SurplusBlocksAreDeletedInChunksOf400)
{
    QStringList thousand;
    for (int i = 0; i < 1000; ++i)
        thousand.append(QString::number(i));
    // A thousand ids split into 400, 400 and 200, so the third chunk starts with the id at index
    // 800.
    const QList<QStringList> chunks = chunkIds(thousand);
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks.at(0).size(), 400);
    EXPECT_EQ(chunks.at(1).size(), 400);
    EXPECT_EQ(chunks.at(2).size(), 200);
    EXPECT_EQ(chunks.at(2).front(), u"800"_s);
    EXPECT_EQ(numberedPlaceholders(3), u"?1, ?2, ?3"_s);
    EXPECT_TRUE(chunkIds({}).isEmpty());

    // The first block is the same before and after, so it stays live while the 1000 behind it are
    // deleted, enough to need three chunks.
    QStringList texts{u"keep"_s};
    for (int i = 0; i < 1000; ++i)
        texts.append(u"surplus %1"_s.arg(i));
    const QString id = create(u"Long"_s, texts, notebook());
    NoteUpdate update;
    update.blocks = paragraphs({u"keep"_s});
    syncWait(repo().updateNote(id, update));

    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM note_blocks WHERE note_id = ?1 AND is_deleted = 1"_s, {id}).toLongLong(),
              1000);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM note_blocks WHERE note_id = ?1 AND is_deleted = 0"_s, {id}).toLongLong(),
              1);
    // One transaction: every tombstone carries the update's clock value.
    EXPECT_EQ(scalar(u"SELECT COUNT(DISTINCT hlc) FROM note_blocks WHERE note_id = ?1 AND is_deleted = 1"_s, {id})
                  .toLongLong(),
              1);
}

TEST_F(NoteWrite, TitleOnlyUpdateWritesNoBlockRow)
{
    const QString book = notebook();
    NewNote draft;
    draft.title = u"Old title"_s;
    draft.notebookId = book;
    draft.blocks = paragraphs({u"body text"_s, u"more"_s});
    draft.summary = {u"kept"_s};
    draft.rawTranscript = u"transcript"_s;
    draft.pending = true;
    const QString id = syncWait(repo().createNote(draft));
    AltGeneration alt;
    alt.title = u"Alt"_s;
    // The old updated_at of 5 makes the later check independent of the clock: a write in the same
    // millisecond as the creation would otherwise look unchanged. Both snapshots below are taken
    // after this write, so they include it.
    replicated(u"UPDATE notes SET alt_generation = ?1, updated_at = 5 WHERE id = ?2"_s, {alt.encode(), id});
    const SqlRows blocksBefore = blockRows(id);
    const SqlRow before = noteRow(id);

    NoteUpdate update;
    update.title = u"New title"_s;
    syncWait(repo().updateNote(id, update));

    // The rows include hlc, so this also fails if a block is written again with the same content.
    EXPECT_EQ(blockRows(id), blocksBefore);
    const SqlRow after = noteRow(id);
    EXPECT_EQ(after.value(u"title"_s).toString(), u"New title"_s);
    EXPECT_GT(after.value(u"updated_at"_s).toLongLong(), 5);
    // A field left unset in the update means "keep", not "clear". These columns were not given, so
    // they must come through with the values they had.
    for (const QString &column : {u"preview"_s, u"summary"_s, u"raw_transcript"_s, u"alt_generation"_s,
                                  u"capture_stats"_s, u"pending"_s, u"style"_s, u"created_at"_s})
        EXPECT_EQ(after.value(column), before.value(column)) << column.toStdString();
    // The search row holds title and body together, so a change of title alone still has to carry
    // the stored body into it.
    EXPECT_EQ(scalar(u"SELECT title || '/' || body FROM notes_fts WHERE note_id = ?1"_s, {id}).toString(),
              u"New title/body text\nmore"_s);

    // Given values replace; an alternate generation goes only through clearAltGeneration.
    update = {};
    update.pending = false;
    update.audioPath = u"a.m4a"_s;
    update.audioDurationMs = 900;
    update.style = NoteStyle::prose;
    syncWait(repo().updateNote(id, update));
    const std::optional<Note> note = syncWait(repo().getNote(id));
    ASSERT_TRUE(note.has_value());
    EXPECT_FALSE(note->pending);
    EXPECT_EQ(note->audioPath, u"a.m4a"_s);
    EXPECT_EQ(note->audioDurationMs, 900);
    EXPECT_EQ(note->style, NoteStyle::prose);
    // Set at creation and given in neither update, so it has to survive both.
    EXPECT_EQ(note->rawTranscript, u"transcript"_s);
    ASSERT_TRUE(note->altGeneration.has_value());
    EXPECT_EQ(note->altGeneration->title, u"Alt"_s);
    syncWait(repo().clearAltGeneration(id));
    EXPECT_FALSE(syncWait(repo().getNote(id))->altGeneration.has_value());
}

TEST_F(NoteWrite, UpdateOfAMissingTombstonedOrTrashedNoteWritesNothing)
{
    const QString book = notebook();
    const QString trashed = create(u"Trashed"_s, {u"a"_s}, book);
    const QString deleted = create(u"Deleted"_s, {u"b"_s}, book);
    syncWait(repo().trashNote(trashed));
    syncWait(repo().deleteNote(deleted));
    // Taken after the trashing and the deletion, because those two calls write rows themselves.
    const QString state = everything();

    NoteUpdate update;
    update.title = u"Changed"_s;
    // Both a title and blocks are given, so a guard that covered the note row but let the blocks
    // through would be noticed.
    update.blocks = paragraphs({u"changed"_s});
    for (const QString &id : {trashed, deleted, uuid()}) {
        syncWait(repo().updateNote(id, update));
        EXPECT_EQ(everything(), state);
    }
}

TEST_F(NoteWrite, DeleteTombstonesTheNoteAndForgetsItsAttachments)
{
    const QString book = notebook();
    const QString id = create(u"Doomed"_s, {u"a"_s, u"b"_s}, book);
    // A stored version gives the deletion a third replicated table to clean up, next to the note
    // and its blocks.
    replicated(u"INSERT INTO note_versions (id, note_id, created_at, title, style, summary, blocks) "
               "VALUES (?1, ?2, 1, 'v', 'outline', '', '[]')"_s,
               {uuid(), id});
    const QString attachment = AttachmentStore::mintId();
    syncWait(AttachmentStore::write(attachment, u"png"_s, QByteArray("png bytes")));
    // The row ties the file written above to the note; 9 is the length of "png bytes".
    plain(u"INSERT INTO attachments (id, note_id, ext, bytes, created_at) VALUES (?1, ?2, 'png', 9, 1)"_s,
          {attachment, id});
    QList<QStringList> reclaimed;
    // Each event is kept as its own list, so the final comparison proves that there was exactly
    // one event and that it named exactly this attachment.
    const Subscription listening
        = repo().attachmentsReclaimed().listen([&](const QStringList &ids) { reclaimed.append(ids); });

    syncWait(repo().deleteNote(id));

    // The row is still there and only marked, as are its blocks and versions. The search row and
    // the attachment row are gone altogether, and so is the file.
    EXPECT_EQ(scalar(u"SELECT is_deleted FROM notes WHERE id = ?1"_s, {id}).toLongLong(), 1);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM note_blocks WHERE note_id = ?1 AND is_deleted = 0"_s, {id}).toLongLong(),
              0);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM note_versions WHERE note_id = ?1 AND is_deleted = 0"_s, {id}).toLongLong(),
              0);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM notes_fts"_s).toLongLong(), 0);
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM attachments"_s).toLongLong(), 0);
    EXPECT_FALSE(syncWait(AttachmentStore::exists(attachment, u"png"_s)));
    EXPECT_EQ(reclaimed, QList<QStringList>{QStringList{attachment}});
}

TEST_F(NoteWrite, SingleStatementWritesLeaveTheDerivedColumnsAlone)
{
    const QString book = notebook();
    const QString otherBook = notebook();
    const QString shelf = folder(book);
    const QString id = create(u"Moving"_s, {u"text"_s}, book, shelf);
    // Gives the audio columns something to clear, and sets updated_at to a value that no current
    // time could produce, so that a call which touches it is noticed.
    replicated(u"UPDATE notes SET audio_path = 'x.m4a', audio_duration_ms = 5, updated_at = 7 WHERE id = ?1"_s, {id});
    const SqlRow before = noteRow(id);

    syncWait(repo().setPinned(id, true));
    EXPECT_EQ(noteRow(id).value(u"pinned"_s).toLongLong(), 1);
    // The note starts inside a folder of the first notebook. Moving it without a folder has to
    // clear folder_id, or it would point into a notebook the note has left.
    syncWait(repo().moveNote(id, otherBook, std::nullopt));
    syncWait(repo().deleteNoteAudio(id));
    syncWait(repo().trashNote(id));
    EXPECT_GT(noteRow(id).value(u"deleted_at"_s).toLongLong(), 0);
    syncWait(repo().restoreNote(id));
    syncWait(repo().setPinned(id, false));

    const SqlRow after = noteRow(id);
    EXPECT_EQ(after.value(u"notebook_id"_s).toString(), otherBook);
    EXPECT_TRUE(after.value(u"folder_id"_s).isNull());
    EXPECT_TRUE(after.value(u"audio_path"_s).isNull());
    EXPECT_TRUE(after.value(u"audio_duration_ms"_s).isNull());
    EXPECT_TRUE(after.value(u"deleted_at"_s).isNull());
    EXPECT_EQ(after.value(u"pinned"_s).toLongLong(), 0);
    // Pinning, moving, dropping the audio, trashing and restoring do not count as edits:
    // updated_at is still 7, and the move keeps the position as well.
    for (const QString &column : {u"updated_at"_s, u"preview"_s, u"position"_s})
        EXPECT_EQ(after.value(column), before.value(column)) << column.toStdString();
}

TEST_F(NoteWrite, ManualOrderAndNextPosition)
{
    EXPECT_EQ(syncWait(repo().nextNotePosition()), 1000.0);
    const QString book = notebook();
    const QString a = create(u"a"_s, {}, book);
    const QString b = create(u"b"_s, {}, book);
    const QString c = create(u"c"_s, {}, book);
    const QString gone = create(u"gone"_s, {}, book);
    // Lifts the note far above the others before it is trashed. If trashed notes were left out,
    // the next position would follow one of the lower ones instead of being 9000 + 1000.
    replicated(u"UPDATE notes SET position = 9000 WHERE id = ?1"_s, {c});
    syncWait(repo().trashNote(c));
    syncWait(repo().deleteNote(gone));
    // Trashed notes count, tombstones do not.
    EXPECT_EQ(syncWait(repo().nextNotePosition()), 10000.0);

    // The highest modified value stands for the state of the whole table; had an empty order
    // stamped any row, it would have moved.
    const QVariant modified = scalar(u"SELECT MAX(modified) FROM notes"_s);
    syncWait(repo().setNoteOrder({}));
    EXPECT_EQ(scalar(u"SELECT MAX(modified) FROM notes"_s), modified);

    // Positions are handed out afresh from the list: 1000 for the first id, then 2000 and 3000.
    // The trashed note is numbered like the others, replacing its 9000, and all three rows share
    // one clock value.
    syncWait(repo().setNoteOrder({c, a, b}));
    EXPECT_EQ(noteRow(c).value(u"position"_s).toDouble(), 1000.0);
    EXPECT_EQ(noteRow(a).value(u"position"_s).toDouble(), 2000.0);
    EXPECT_EQ(noteRow(b).value(u"position"_s).toDouble(), 3000.0);
    EXPECT_EQ(scalar(u"SELECT COUNT(DISTINCT hlc) FROM notes WHERE id IN (?1, ?2, ?3)"_s, {a, b, c}).toLongLong(), 1);
}

TEST_F(NoteWrite, TaskToggleRewritesTheBlockPreviewAndSearchRow)
{
    const QString book = notebook();
    const QString id = create(u"Tasks"_s, {u"[ ] buy milk"_s, u"other"_s}, book);
    const QString blockId = syncWait(repo().getNote(id))->blocks.front().id;
    replicated(u"UPDATE notes SET updated_at = 5 WHERE id = ?1"_s, {id});
    // Toggling works on a trashed note, unlike updateNote, which writes nothing for one.
    syncWait(repo().trashNote(id));

    syncWait(repo().toggleTaskBlock(id, blockId, true));
    EXPECT_EQ(scalar(u"SELECT text FROM note_blocks WHERE id = ?1"_s, {blockId}).toString(), u"[x] buy milk"_s);
    // The preview shows the task without its marker, whichever state it is in; the search body
    // checked below keeps the marker.
    EXPECT_EQ(noteRow(id).value(u"preview"_s).toString(), u"buy milk"_s);
    EXPECT_GT(noteRow(id).value(u"updated_at"_s).toLongLong(), 5);
    EXPECT_EQ(scalar(u"SELECT body FROM notes_fts WHERE note_id = ?1"_s, {id}).toString(), u"[x] buy milk\nother"_s);

    syncWait(repo().restoreNote(id));
    syncWait(repo().toggleTaskBlock(id, blockId, false));
    EXPECT_EQ(syncWait(repo().getNote(id))->blocks.front().text, u"[ ] buy milk"_s);

    // A block of another note, or none at all: nothing is written.
    const QString state = everything();
    const QString other = create(u"Other"_s, {u"[ ] x"_s}, book);
    const QString afterCreate = everything();
    // The block exists but belongs to the first note, so the note id and the block id have to
    // agree before anything is written.
    syncWait(repo().toggleTaskBlock(other, blockId, true));
    syncWait(repo().toggleTaskBlock(id, uuid(), true));
    EXPECT_EQ(everything(), afterCreate);
    // Creating the other note did change the fingerprint, which shows that the equality above is
    // able to notice a write.
    EXPECT_NE(state, afterCreate);
}

} // namespace

// ---- Faults found in review ----

namespace {

using ReviewFixNoteWrite = NoteWrite;

} // namespace

// A write that dies between its note rows and its search row (here: the search row is refused)
// must not leave the note stored with a stale or missing search row: all of it lands, or none.
TEST_F(ReviewFixNoteWrite, TitleAndTextChangesWriteTheirSearchRowInTheSameTransaction)
{
    const QString book = notebook();
    const QString id = create(u"Before"_s, {u"[ ] task"_s}, book);
    const QString blockId = blockRows(id).front().value(u"id"_s).toString();
    // SQLite accepts no triggers on virtual tables, which full-text tables are. An ordinary table
    // with the same column names takes the place of the index, so that inserts into it can be
    // refused.
    plain(u"DROP TABLE notes_fts"_s);
    plain(u"CREATE TABLE notes_fts (note_id TEXT, title TEXT, body TEXT)"_s);
    plain(u"CREATE TRIGGER refuse_search_rows BEFORE INSERT ON notes_fts "
          "BEGIN SELECT RAISE(ABORT, 'search row refused'); END"_s);
    // The new search table starts out empty, so the fingerprint has to be taken after the swap.
    const QString before = everything();

    NewNote draft;
    draft.title = u"New"_s;
    draft.notebookId = book;
    draft.blocks = paragraphs({u"Body"_s});
    EXPECT_THROW(syncWait(repo().createNote(draft)), SqlException);
    // Title and blocks are changed in separate updates, because either one alone has to write the
    // search row and fail with it.
    NoteUpdate retitle;
    retitle.title = u"After"_s;
    EXPECT_THROW(syncWait(repo().updateNote(id, retitle)), SqlException);
    NoteUpdate rewrite;
    rewrite.blocks = paragraphs({u"Other text"_s});
    EXPECT_THROW(syncWait(repo().updateNote(id, rewrite)), SqlException);
    EXPECT_THROW(syncWait(repo().toggleTaskBlock(id, blockId, true)), SqlException);

    // One comparison covers all four calls, since anything a failed call left behind would still
    // be there.
    EXPECT_EQ(everything(), before);
}

// The same window left a new note's staged image out of the attachments table, so it was never
// backed up.
TEST_F(ReviewFixNoteWrite, StagedImagesAreIndexedInTheNotesOwnTransaction)
{
    const QString book = notebook();
    const QString existing = create(u"Existing"_s, {u"Text"_s}, book);
    // At this point the image is a file on disk with no row in attachments; that row is to be
    // written together with the note that uses it.
    const QString staged = writeImage();
    plain(u"CREATE TRIGGER refuse_index BEFORE INSERT ON attachments "
          "BEGIN SELECT RAISE(ABORT, 'index refused'); END"_s);
    // The fingerprint does not read attachments. It shows that the refused index row took the
    // note, block and search rows down with it.
    const QString before = everything();

    NewNote draft;
    draft.title = u"Picture"_s;
    draft.notebookId = book;
    draft.blocks = paragraphs({image(staged)});
    draft.attachments = {StagedAttachment{10, u"png"_s, staged}};
    EXPECT_THROW(syncWait(repo().createNote(draft)), SqlException);
    NoteUpdate edit;
    // The first block repeats the stored text, so the image is a newly appended block and the only
    // change to the body.
    edit.blocks = paragraphs({u"Text"_s, image(staged)});
    edit.attachments = QList<StagedAttachment>{StagedAttachment{10, u"png"_s, staged}};
    EXPECT_THROW(syncWait(repo().updateNote(existing, edit)), SqlException);

    EXPECT_EQ(everything(), before);
    // The image stays on disk for the caller to save again.
    EXPECT_TRUE(fileExists(staged));

    // With the trigger gone the same draft is saved unchanged, which shows that the failed attempt
    // left nothing in the way. The attachment row must name the new note, not the existing one
    // whose update failed.
    plain(u"DROP TRIGGER refuse_index"_s);
    const QString id = syncWait(repo().createNote(draft));
    EXPECT_EQ(column(u"SELECT note_id FROM attachments WHERE id = ?1"_s, {staged}), QStringList({id}));
}
