/*
 * Exercises the version history of a note: taking snapshots, restoring one, refusing a restore,
 * and clearing the history together with images that nothing else uses. Versions come back newest
 * first, so the tests read front() for the latest one. Editing a note adds no version by itself;
 * snapshotNote does, and a restore takes one of the current content before overwriting it. Where a
 * note is in the trash, its columns are read with SQL instead of through the repository.
 */
#include "support/note_store_fixture.h"

#include "core/data/attachments/attachment_refs.h"
#include "core/data/attachments/attachment_store.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orvane::test {
namespace {

class VersionsTest : public NoteStoreTest
{
protected:
    // The notebook is created on first use and then reused within the test. GoogleTest builds a
    // new fixture object for each test, so the id starts out empty every time.
    QString book() { return m_book.isEmpty() ? (m_book = createNotebook(u"Book"_s)) : m_book; }

    AltGeneration altGeneration()
    {
        AltGeneration alt;
        alt.style = NoteStyle::prose;
        alt.title = u"Other style"_s;
        alt.blocks = paragraphs({u"In prose."_s});
        return alt;
    }

    // Returns the stored text as it is, so a test can show that the column was not rewritten at
    // all. A NULL column reads as an empty string.
    QString altColumn(const QString &noteId)
    {
        return scalar(u"SELECT alt_generation FROM notes WHERE id = ?1"_s, {noteId}).toString();
    }

private:
    QString m_book;
};

TEST_F(VersionsTest, SnapshotsSkipUnchangedEmptyAndTrashedNotes)
{
    NewNote source;
    source.notebookId = book();
    source.title = u"First"_s;
    source.style = NoteStyle::prose;
    source.summary = {u"one"_s, u"two"_s};
    source.rawTranscript = u"spoken"_s;
    source.blocks = paragraphs({u"Body"_s});
    source.blocks.append(NoteBlock{QString(), NoteBlockType::bullet, u"item"_s, 1});
    const QString id = syncWait(repo().createNote(source));

    syncWait(repo().snapshotNote(id));
    // Nothing changed since the first snapshot, so this call must add no second version.
    syncWait(repo().snapshotNote(id));
    QList<NoteVersion> versions = syncWait(repo().getNoteVersions(id));
    ASSERT_EQ(versions.size(), 1);
    EXPECT_EQ(versions.front().title, u"First"_s);
    EXPECT_EQ(versions.front().style, NoteStyle::prose);
    EXPECT_EQ(versions.front().summary, (QStringList{u"one"_s, u"two"_s}));
    ASSERT_EQ(versions.front().blocks.size(), 2);
    EXPECT_EQ(versions.front().blocks.at(1).type, NoteBlockType::bullet);
    EXPECT_EQ(versions.front().blocks.at(1).indent, 1);
    EXPECT_EQ(versions.front().rawTranscript, u"spoken"_s);
    EXPECT_EQ(versions.front().altGeneration, std::nullopt);

    // Only the indent of one block changes: a new version, listed first.
    NoteUpdate indent;
    indent.blocks = paragraphs({u"Body"_s});
    // blocks is an optional, so it has to be assigned before -> may be used on it.
    indent.blocks->append(NoteBlock{QString(), NoteBlockType::bullet, u"item"_s, 2});
    syncWait(repo().updateNote(id, indent));
    syncWait(repo().snapshotNote(id));
    versions = syncWait(repo().getNoteVersions(id));
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(versions.front().blocks.at(1).indent, 2);

    // The note has a title but no blocks, and a title alone is not enough for a version.
    const QString empty = create(u"Empty"_s, {}, book());
    syncWait(repo().snapshotNote(empty));
    EXPECT_TRUE(syncWait(repo().getNoteVersions(empty)).isEmpty());

    const QString trashed = create(u"Trashed"_s, {u"text"_s}, book());
    syncWait(repo().trashNote(trashed));
    syncWait(repo().snapshotNote(trashed));
    // An id without a note is ignored: the call neither throws nor adds anything to the trashed
    // note.
    syncWait(repo().snapshotNote(uuid()));
    EXPECT_TRUE(syncWait(repo().getNoteVersions(trashed)).isEmpty());
}

// A version holds title and blocks to put back, but the transcript of the current note survives
// the restore and its alternative generation is dropped.
TEST_F(VersionsTest, RestoringSnapshotsFirstClearsTheAltGenerationAndKeepsTheTranscript)
{
    const QString id = create(u"Old title"_s, {u"Old body"_s}, book());
    syncWait(repo().snapshotNote(id));
    const QString oldVersion = syncWait(repo().getNoteVersions(id)).front().id;

    NoteUpdate changes;
    changes.title = u"New title"_s;
    changes.blocks = paragraphs({u"New body"_s, u"More"_s});
    changes.rawTranscript = u"spoken later"_s;
    changes.altGeneration = altGeneration();
    // The update replaces all the fields the restore must treat differently, and leaves the
    // history at one version.
    syncWait(repo().updateNote(id, changes));

    syncWait(repo().restoreNoteVersion(id, oldVersion));

    const std::optional<Note> restored = syncWait(repo().getNote(id));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title, u"Old title"_s);
    ASSERT_EQ(restored->blocks.size(), 1);
    EXPECT_EQ(restored->blocks.front().text, u"Old body"_s);
    EXPECT_EQ(restored->rawTranscript, u"spoken later"_s);
    EXPECT_EQ(restored->altGeneration, std::nullopt);

    // The content the restore replaced is the newest version, so the restore can be undone.
    const QList<NoteVersion> versions = syncWait(repo().getNoteVersions(id));
    ASSERT_EQ(versions.size(), 2);
    // This version also kept the alternative generation that the restore cleared from the note, so
    // it is not lost.
    EXPECT_EQ(versions.front().title, u"New title"_s);
    ASSERT_TRUE(versions.front().altGeneration);
    EXPECT_EQ(versions.front().altGeneration->title, u"Other style"_s);
    EXPECT_EQ(versions.front().rawTranscript, u"spoken later"_s);
}

TEST_F(VersionsTest, NothingIsRestoredIntoATrashedNoteOrFromAMissingVersion)
{
    const QString id = create(u"Title"_s, {u"Body"_s}, book());
    syncWait(repo().snapshotNote(id));
    const QString version = syncWait(repo().getNoteVersions(id)).front().id;
    NoteUpdate changes;
    changes.title = u"Changed"_s;
    changes.altGeneration = altGeneration();
    syncWait(repo().updateNote(id, changes));
    // Saved before the two refused restores, so that a partial one that only clears this column
    // would be noticed.
    const QString alt = altColumn(id);

    // The missing version is tried while the note is still live, and the existing version after it
    // is trashed, so each call has exactly one reason to do nothing.
    syncWait(repo().restoreNoteVersion(id, uuid()));
    syncWait(repo().trashNote(id));
    syncWait(repo().restoreNoteVersion(id, version));

    EXPECT_EQ(scalar(u"SELECT title FROM notes WHERE id = ?1"_s, {id}).toString(), u"Changed"_s);
    EXPECT_EQ(altColumn(id), alt);
    // Still one version: a refused restore must not leave behind the snapshot that a successful
    // one takes first.
    EXPECT_EQ(syncWait(repo().getNoteVersions(id)).size(), 1);
}

// Two images start out in the note. The edit leaves one of them referenced by the old version
// alone, so clearing the history frees that one and must spare the other.
TEST_F(VersionsTest, ClearingReclaimsImagesOnlyOldVersionsReferenced)
{
    const QString old = AttachmentStore::mintId(), kept = AttachmentStore::mintId();
    syncWait(AttachmentStore::write(old, u"png"_s, "old image"));
    syncWait(AttachmentStore::write(kept, u"jpg"_s, "kept image"));
    const QString id = create(
        u"Pictures"_s,
        {u"![a](%1)"_s.arg(attachmentRef(old, u"png"_s)), u"![b](%1)"_s.arg(attachmentRef(kept, u"jpg"_s))}, book());
    // The snapshot has to come before the edit, because it is what keeps a reference to the first
    // image.
    syncWait(repo().snapshotNote(id));
    NoteUpdate changes;
    changes.blocks = paragraphs({u"![b](%1)"_s.arg(attachmentRef(kept, u"jpg"_s))});
    syncWait(repo().updateNote(id, changes));
    // The old version still shows the first image.
    ASSERT_TRUE(syncWait(AttachmentStore::exists(old, u"png"_s)));

    QList<QStringList> reclaimed;
    const auto subscription
        = repo().attachmentsReclaimed().listen([&reclaimed](const QStringList &ids) { reclaimed.append(ids); });
    syncWait(repo().clearNoteVersions(id));

    EXPECT_TRUE(syncWait(repo().getNoteVersions(id)).isEmpty());
    // One event with one id: the image still shown by the note is not announced.
    EXPECT_EQ(reclaimed, QList<QStringList>{QStringList{old}});
    EXPECT_FALSE(syncWait(AttachmentStore::exists(old, u"png"_s)));
    EXPECT_TRUE(syncWait(AttachmentStore::exists(kept, u"jpg"_s)));
    // The index row goes together with the file, leaving the row of the kept image.
    EXPECT_EQ(column(u"SELECT id FROM attachments"_s), QStringList{kept});
}

} // namespace
} // namespace orvane::test
