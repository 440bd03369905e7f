/*
 * Runs the repository's attachment index against a real store and real image files. A save stores
 * the blocks and then reconciles them, which adds index rows for images the note may own and
 * deletes staged files its text no longer uses. Indexed images go once neither a body nor a
 * version refers to them, and their ids are announced on attachmentsReclaimed. Before that,
 * canonicalizing a body gives the note its own copy of an image another note owns and returns the
 * copy as staged, ready for the reconcile. The tests check rows, files and announcements together,
 * since the three have to agree.
 */
#include "support/note_store_fixture.h"

#include "core/data/attachments/attachment_refs.h"
#include "platform/time/fake_time.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The fetch hook's side: when it answers true, the file is on disk.
QCoro::Task<bool> fetchInto(QString id, QString ext, bool succeed)
{
    // A false answer ends before anything is written. The strings are taken by value because the
    // coroutine may resume after the caller's own are gone.
    if (!succeed)
        co_return false;
    // The write is awaited before true is returned, so the caller can read the file as soon as it
    // has the answer.
    auto writing = AttachmentStore::write(id, ext, QByteArray(5, 'f'));
    co_await writing;
    co_return true;
}

// Records the announcements of reclaimed images for the length of a test and offers a shortened
// save. Tests that need control over single blocks call the repository directly.
class AttachmentIndexTest : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        addNotebook(u"nb"_s);
        // The subscription is kept in a member so that listening lasts beyond SetUp. Each event is
        // appended as its own list, which lets tests tell one announcement of two ids from two
        // announcements.
        m_reclaimedSubscription = repo().attachmentsReclaimed().listen(
            [this](const QStringList &ids) { m_reclaimed.append(ids); });
    }

    QList<NoteBlock> body(const QStringList &texts)
    {
        // These blocks exist in memory only; save() stores the same texts separately through
        // addBlock.
        QList<NoteBlock> blocks;
        for (const auto &text : texts)
            blocks.append(newNoteBlock(NoteBlockType::paragraph, text));
        return blocks;
    }
    /// Stores `texts` as the note's live blocks and reconciles them, as a save does.
    void save(const QString &noteId, const QStringList &texts,
              std::optional<QList<StagedAttachment>> staged = std::nullopt)
    {
        // Blocks are added, never replaced, so a test that drops an image from a note must
        // tombstone the old block itself before calling save().
        for (const auto &text : texts)
            addBlock(noteId, text);
        // The blocks are stored first because the references that keep an image alive are looked
        // up in the store as well as in the body passed here.
        syncWait(repo()._reconcileAttachments(noteId, body(texts), staged));
    }
    SqlRows attachmentRows()
    {
        // Ids are minted fresh on each run, so sorting by size gives tests a predictable order:
        // 111 before 222.
        return rows(u"SELECT id, note_id, ext, bytes, created_at FROM attachments ORDER BY bytes"_s);
    }

    /// Every event of attachmentsReclaimed since the test began.
    QList<QStringList> m_reclaimed;

private:
    // Declared after m_reclaimed and so destroyed before it; the listener cannot append to a list
    // that is already gone.
    Subscription m_reclaimedSubscription;
};

TEST_F(AttachmentIndexTest, NewBodyIndexesStagedImagesWithTheirSizesAndDeletesTheOneRemovedFromText)
{
    const qint64 nowMillis = QDateTime::currentMSecsSinceEpoch();
    // The extra 123 microseconds must vanish: created_at is expected in whole milliseconds, equal
    // to nowMillis.
    ScopedFakeTime time(nowMillis * 1000 + 123);
    addNote(u"a"_s);
    const QString kept1 = writeImage(u"png"_s), kept2 = writeImage(u"jpg"_s), dropped = writeImage(u"png"_s);
    // Staged sizes differ from the files' on purpose: the rows must take the staged ones.
    const QList<StagedAttachment> staged
        = {{111, u"png"_s, kept1}, {222, u"jpg"_s, kept2}, {333, u"png"_s, dropped}};
    // Two of the three staged images appear in the text, one after prose and one alone in its
    // block. The third stands for an image pasted and removed again before the save.
    const QStringList texts = {u"Look: "_s + image(kept1), image(kept2, u"jpg"_s)};
    for (const auto &text : texts)
        addBlock(u"a"_s, text);
    int storeEvents = 0;
    // Listening starts after the note and its blocks are in, so their own store events are not
    // counted.
    auto storeSubscription = db().crdt().onTablesChanged().listen([&](const TablesChangedEvent &) { ++storeEvents; });

    syncWait(repo()._reconcileAttachments(u"a"_s, body(texts), staged));

    const SqlRows indexed = attachmentRows();
    ASSERT_EQ(indexed.size(), 2);
    EXPECT_EQ(indexed[0], (SqlRow{{u"id"_s, kept1}, {u"note_id"_s, u"a"_s}, {u"ext"_s, u"png"_s},
                                  {u"bytes"_s, qint64(111)}, {u"created_at"_s, nowMillis}}));
    EXPECT_EQ(indexed[1].value(u"id"_s), kept2);
    EXPECT_EQ(indexed[1].value(u"ext"_s), u"jpg"_s);
    EXPECT_EQ(indexed[1].value(u"bytes"_s), qint64(222));
    EXPECT_TRUE(fileExists(kept1));
    EXPECT_TRUE(fileExists(kept2, u"jpg"_s));
    EXPECT_FALSE(fileExists(dropped));
    // A local table: nothing replicates and the store announces nothing.
    EXPECT_EQ(storeEvents, 0);
    // The dropped image never had a row, so its file goes without an announcement.
    EXPECT_TRUE(m_reclaimed.isEmpty());
}

TEST_F(AttachmentIndexTest, SaveIndexesOnlyUnownedReferencesWhoseSizeIsKnown)
{
    addNote(u"a"_s);
    addNote(u"b"_s);
    // Four references, four outcomes: a row of another note stays there, a file on disk is indexed
    // with its size, an image without a file gets no row, and a row the note already has is left
    // as it is.
    const QString ownedByB = writeImage();
    indexRow(ownedByB, u"b"_s, u"png"_s, 10);
    const QString onDisk = writeImage(u"png"_s, 42);
    const QString elsewhere = AttachmentStore::mintId(); // another device's image, never fetched
    const QString alreadyMine = writeImage();
    indexRow(alreadyMine, u"a"_s, u"png"_s, 7);

    // A staged entry for an id that already has a row is dropped without touching its file.
    save(u"a"_s, {image(ownedByB), image(onDisk), image(elsewhere), image(alreadyMine)},
         QList<StagedAttachment>{{99, u"png"_s, ownedByB}});

    EXPECT_EQ(rows(u"SELECT note_id FROM attachments WHERE id = ?1"_s, {ownedByB}).front().value(u"note_id"_s),
              u"b"_s);
    const SqlRows fromDisk = rows(u"SELECT note_id, bytes FROM attachments WHERE id = ?1"_s, {onDisk});
    ASSERT_EQ(fromDisk.size(), 1);
    // Nothing was staged for this image, so its 42 bytes were taken from the file.
    EXPECT_EQ(fromDisk.front(), (SqlRow{{u"note_id"_s, u"a"_s}, {u"bytes"_s, qint64(42)}}));
    EXPECT_TRUE(rows(u"SELECT id FROM attachments WHERE id = ?1"_s, {elsewhere}).isEmpty());
    // Still the 7 indexed earlier: a save does not measure an image again once it has a row.
    EXPECT_EQ(rows(u"SELECT bytes FROM attachments WHERE id = ?1"_s, {alreadyMine}).front().value(u"bytes"_s),
              qint64(7));
    // The staged entry names a file that belongs to note b; deleting it as an unused staged file
    // would break that note.
    EXPECT_TRUE(fileExists(ownedByB));
    EXPECT_TRUE(m_reclaimed.isEmpty());
}

TEST_F(AttachmentIndexTest, ImageDroppedFromBodyIsReclaimedOnlyOnceNoVersionReferencesIt)
{
    addNote(u"a"_s);
    const QString photo = writeImage();
    const QString blockId = addBlock(u"a"_s, image(photo));
    const QList<StagedAttachment> staged = {{10, u"png"_s, photo}};
    // The block is already stored, so this reconciles directly; save() would add a second block
    // showing the photo, which the tombstone below would not remove.
    syncWait(repo()._reconcileAttachments(u"a"_s, body({image(photo)}), staged));
    const QString versionId = addVersion(u"a"_s, image(photo));

    // The body no longer shows the image, but a version still does.
    tombstone(u"note_blocks"_s, blockId);
    save(u"a"_s, {u"Text only"_s});
    // The row has to survive along with the file, since a later reclaim works from the index to
    // find what can go.
    EXPECT_EQ(syncWait(repo().indexedAttachmentIds()), QSet<QString>{photo});
    EXPECT_TRUE(fileExists(photo));
    EXPECT_TRUE(m_reclaimed.isEmpty());

    // Clearing the versions lets it go: row, file and one announcement.
    tombstone(u"note_versions"_s, versionId);
    EXPECT_EQ(syncWait(repo().reclaimUnreferencedAttachments(u"a"_s)), QStringList{photo});
    EXPECT_TRUE(syncWait(repo().indexedAttachmentIds()).isEmpty());
    EXPECT_FALSE(fileExists(photo));
    EXPECT_EQ(m_reclaimed, QList<QStringList>{{photo}});

    // With the row gone a second call finds nothing, and an empty result is not announced.
    EXPECT_TRUE(syncWait(repo().reclaimUnreferencedAttachments(u"a"_s)).isEmpty());
    EXPECT_EQ(m_reclaimed.size(), 1);
}

TEST_F(AttachmentIndexTest, CanonicalizeCopiesAnotherNotesImageOnceAndRewritesEveryReference)
{
    addNote(u"b"_s);
    const QString ofB = writeImage(u"jpg"_s, 64);
    indexRow(ofB, u"b"_s, u"jpg"_s, 64);
    const QString unindexed = writeImage();
    // The same image of b appears as an image token and as a bare path, beside one with no row.
    // Passing all three to one arg() call fills them in at once, so a % inside a value is never
    // taken for a placeholder.
    const QString body = u"%1\nSee attachments/%2.jpg and %3"_s.arg(image(ofB, u"jpg"_s), ofB, image(unindexed));
    // The files are all on disk, so this refusal does not affect the result.
    const auto noFetch = [](QString, QString) -> QCoro::Task<bool> { co_return false; };

    const CanonicalBody forA = syncWait(repo().canonicalizeAttachmentRefs(u"a"_s, body, noFetch));
    // Two mentions of one image share one copy; a copy per mention would leave the note with
    // duplicates.
    ASSERT_EQ(forA.staged.size(), 1);
    const StagedAttachment copy = forA.staged.front();
    EXPECT_NE(copy.id, ofB);
    EXPECT_EQ(copy.ext, u"jpg"_s);
    EXPECT_EQ(copy.bytes, 64);
    // Both mentions now name the copy, while the image without a row keeps its id because no other
    // note is known to own it.
    EXPECT_EQ(forA.body,
              u"%1\nSee attachments/%2.jpg and %3"_s.arg(image(copy.id, u"jpg"_s), copy.id, image(unindexed)));
    EXPECT_EQ(syncWait(AttachmentStore::read(copy.id, u"jpg"_s)), QByteArray(64, 'x'));

    // For the owner the same body comes back unchanged, with nothing staged.
    const CanonicalBody forB = syncWait(repo().canonicalizeAttachmentRefs(u"b"_s, body, noFetch));
    EXPECT_EQ(forB.body, body);
    EXPECT_TRUE(forB.staged.isEmpty());

    // A note not stored yet owns nothing: every indexed image is borrowed.
    const CanonicalBody forNew
        = syncWait(repo().canonicalizeAttachmentRefs(std::nullopt, image(ofB, u"jpg"_s), noFetch));
    ASSERT_EQ(forNew.staged.size(), 1);
    EXPECT_EQ(forNew.body, image(forNew.staged.front().id, u"jpg"_s));
}

TEST_F(AttachmentIndexTest, CanonicalizeAsksTheFetchCallbackOnceForAMissingFile)
{
    struct Case {
        const char *name;
        bool fetchSucceeds;
    };
    // Both cases run in one database, so each mints its own id and the first cannot influence the
    // second.
    for (const Case c : {Case{"fetch fails", false}, Case{"fetch restores the file", true}}) {
        SCOPED_TRACE(c.name);
        const QString missing = AttachmentStore::mintId();
        indexRow(missing, u"b"_s);
        QList<AttachmentKey> asked;
        AttachmentFetchCallback fetch = [&asked, c](QString id, QString ext) -> QCoro::Task<bool> {
            asked.append({id, ext});
            // This lambda is no coroutine: it reads its captures, then hands back the task of
            // fetchInto, which holds its own copies.
            return fetchInto(id, ext, c.fetchSucceeds);
        };

        const CanonicalBody result = syncWait(repo().canonicalizeAttachmentRefs(u"a"_s, image(missing), fetch));

        // Asked once, with the id and extension that name the missing file.
        EXPECT_EQ(asked, (QList<AttachmentKey>{{missing, u"png"_s}}));
        if (c.fetchSucceeds) {
            ASSERT_EQ(result.staged.size(), 1);
            // After a successful fetch the file is copied like any borrowed image, so the body
            // names the copy and not the fetched id.
            EXPECT_EQ(result.body, image(result.staged.front().id));
        } else {
            // Without a file there is nothing to copy; the reference stays, so the image can still
            // appear if the file arrives later.
            EXPECT_EQ(result.body, image(missing));
            EXPECT_TRUE(result.staged.isEmpty());
        }
    }
}

TEST_F(AttachmentIndexTest, LiveReferencesCountTrashedNotesButNotTombstonesAndVersionsOnlyWhenAsked)
{
    // No files or index rows are made for these ids: references are read from the text of blocks
    // and versions alone.
    const QString inBody = AttachmentStore::mintId(), inTrash = AttachmentStore::mintId(),
                  inVersion = AttachmentStore::mintId(), ofTombstone = AttachmentStore::mintId(),
                  inDeletedBlock = AttachmentStore::mintId(), inDeadNotesVersion = AttachmentStore::mintId();
    addNote(u"live"_s);
    addBlock(u"live"_s, u"Intro "_s + image(inBody));
    addVersion(u"live"_s, image(inVersion));
    tombstone(u"note_blocks"_s, addBlock(u"live"_s, image(inDeletedBlock)));
    // A deletedAt value puts the note in the trash, where it can still be restored, so its images
    // count. The tombstone on "dead" below is final.
    addNote(u"trashed"_s, {.deletedAt = 5});
    addBlock(u"trashed"_s, image(inTrash, u"jpg"_s));
    addNote(u"dead"_s);
    addBlock(u"dead"_s, image(ofTombstone));
    addVersion(u"dead"_s, image(inDeadNotesVersion));
    tombstone(u"notes"_s, u"dead"_s);

    // The block and version of "dead" are not tombstoned themselves, so leaving out their images
    // depends on checking the note they belong to.
    EXPECT_EQ(syncWait(repo().liveAttachmentReferences()), (QSet<QString>{inBody, inTrash, inVersion}));
    EXPECT_EQ(syncWait(repo().liveAttachmentReferences(false)), (QSet<QString>{inBody, inTrash}));
}

TEST_F(AttachmentIndexTest, LiveAudioReferencesTakeTheLastPathSegmentOfEitherSeparator)
{
    addNote(u"windows"_s, {.audioPath = u"C:\\Users\\me\\audio\\rec-1.m4a"_s});
    addNote(u"posix"_s, {.audioPath = u"/home/me/audio/rec-2.wav"_s, .audioBackupId = u"bk-2"_s});
    // Trashed and without a local path, yet its backup id still counts.
    addNote(u"restored"_s, {.deletedAt = 9, .audioBackupId = u"bk-3"_s});
    // Empty strings must count as no value; otherwise "" would turn up in both sets.
    addNote(u"empty"_s, {.audioPath = u""_s, .audioBackupId = u""_s});
    addNote(u"dead"_s, {.audioPath = u"/audio/gone.m4a"_s, .audioBackupId = u"bk-gone"_s});
    tombstone(u"notes"_s, u"dead"_s);

    const LiveAudioReferences refs = syncWait(repo().liveAudioReferences());

    // Splitting at "/" alone would return the whole Windows path, which matches no file name in
    // the folder.
    EXPECT_EQ(refs.basenames, (QSet<QString>{u"rec-1.m4a"_s, u"rec-2.wav"_s}));
    EXPECT_EQ(refs.backupIds, (QSet<QString>{u"bk-2"_s, u"bk-3"_s}));
}

TEST_F(AttachmentIndexTest, ForgettingRowsOfManyNotesRemovesRowsAndFilesAndAnnouncesOnce)
{
    // More notes and rows than one statement binds.
    QStringList noteIds, expected;
    QList<AttachmentRow> rowsOfNotes;
    for (int i = 0; i < 450; ++i) {
        const QString noteId = u"n%1"_s.arg(i);
        noteIds.append(noteId);
        const QString id = AttachmentStore::mintId();
        indexRow(id, noteId);
        expected.append(id);
    }
    // Totals: 450 rows, one per note, plus 500 more on n0 and withFile on n1 make 951. The row of
    // "other" is outside the request.
    for (int i = 0; i < 500; ++i)
        indexRow(AttachmentStore::mintId(), u"n0"_s);
    indexRow(AttachmentStore::mintId(), u"other"_s);
    const QString withFile = writeImage();
    indexRow(withFile, u"n1"_s);

    const QList<AttachmentRow> found = syncWait(repo()._attachmentsForNotes(noteIds));
    ASSERT_EQ(found.size(), 951);
    for (const auto &row : found)
        EXPECT_NE(row.noteId, u"other"_s);
    // The row from the loop and withFile.
    EXPECT_EQ(syncWait(repo().attachmentsForNote(u"n1"_s)).size(), 2);

    // Only withFile has a file here, so the other 950 rows also show that a file already missing
    // does not stop the removal.
    syncWait(repo()._forgetAttachments(found));

    QStringList announced;
    for (const auto &row : found)
        announced.append(row.id);
    // One event carries all 951 ids in the order of the rows passed in, even if the deletion takes
    // several statements.
    EXPECT_EQ(m_reclaimed, QList<QStringList>{announced});
    const SqlRows left = rows(u"SELECT note_id FROM attachments"_s);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.front().value(u"note_id"_s), u"other"_s);
    EXPECT_FALSE(fileExists(withFile));
}

TEST_F(AttachmentIndexTest, EmptyListsRunNoStatement)
{
    // With the database closed any statement would fail.
    syncWait(db().close());
    EXPECT_NO_THROW(syncWait(repo().removeAttachmentRows({})));
    EXPECT_NO_THROW(syncWait(repo()._forgetAttachments({})));
    EXPECT_NO_THROW(syncWait(repo()._attachmentsForNotes({})));
    // The counter-check: a list with one id does reach the closed database and throws, so the
    // calls above passed because they ran nothing.
    EXPECT_ANY_THROW(syncWait(repo().removeAttachmentRows({u"x"_s})));
    EXPECT_TRUE(m_reclaimed.isEmpty());
}

} // namespace
