/*
 * Checks that duplicating a note or a whole notebook gives an independent copy, with new ids, the
 * same content and place in the tree, and image files of its own. The tests build a source through
 * the repository, duplicate it, and look at the copy both through the repository and through raw
 * queries. Where a source holds an image it is then deleted for good, since a file still shared
 * with it would be gone for the copy too. For a source that is trashed or absent, duplicating a
 * note gives no id, while duplicating a notebook hands back the id it was given.
 */
#include "support/note_store_fixture.h"

#include "core/data/attachments/attachment_refs.h"
#include "core/data/attachments/attachment_store.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orvane::test {
namespace {

class DuplicateNoteTest : public NoteStoreTest
{
};

TEST_F(DuplicateNoteTest, CopyKeepsItsPlaceAndOwnsImagesThatOutliveTheSource)
{
    const QString book = createNotebook(u"Book"_s);
    const QString shelf = createFolder(book, u"Shelf"_s);
    // The file is stored first, under its own id; the blocks below carry just the reference text
    // that names it.
    const QString image = AttachmentStore::mintId();
    syncWait(AttachmentStore::write(image, u"png"_s, "image bytes"));
    const QString ref = attachmentRef(image, u"png"_s);

    NewNote source;
    source.notebookId = book;
    source.folderId = shelf;
    source.title = u"Trip"_s;
    source.style = NoteStyle::prose;
    source.summary = {u"Went away"_s};
    source.rawTranscript = u"we went away"_s;
    // Two blocks name the same image, so the copy must map both to one new id. Indents 3 and 1
    // differ from the usual 0, so a copy that dropped them would be noticed.
    source.blocks = {NoteBlock{QString(), NoteBlockType::heading, u"Day one"_s, 3},
                     NoteBlock{QString(), NoteBlockType::paragraph, u"![beach](%1)"_s.arg(ref), 0},
                     NoteBlock{QString(), NoteBlockType::bullet, u"again ![](%1)"_s.arg(ref), 1}};
    const QString sourceId = syncWait(repo().createNote(source));

    const std::optional<QString> copyId = syncWait(repo().duplicateNote(sourceId));
    ASSERT_TRUE(copyId);
    const std::optional<Note> copy = syncWait(repo().getNote(*copyId));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title, u"Trip (duplicate)"_s);
    EXPECT_EQ(copy->notebookId, book);
    EXPECT_EQ(copy->folderId, shelf);
    EXPECT_EQ(copy->style, NoteStyle::prose);
    EXPECT_EQ(copy->summary, QStringList{u"Went away"_s});
    EXPECT_EQ(copy->rawTranscript, u"we went away"_s);
    ASSERT_EQ(copy->blocks.size(), 3);
    EXPECT_EQ(copy->blocks.at(0).type, NoteBlockType::heading);
    EXPECT_EQ(copy->blocks.at(0).indent, 3);
    EXPECT_EQ(copy->blocks.at(2).indent, 1);

    // Both references point at one fresh copy, indexed for the copy.
    const QStringList copied = referencedAttachmentIds(copy->blocks.at(1).text + copy->blocks.at(2).text);
    // The joined text holds two references, so a single id means both blocks name the same new
    // file; one copy per reference would give two ids.
    ASSERT_EQ(copied.size(), 1);
    EXPECT_NE(copied.front(), image);
    // Only the id inside the reference changes: the alternative text and the extension stay as in
    // the source.
    EXPECT_EQ(copy->blocks.at(1).text, u"![beach](%1)"_s.arg(attachmentRef(copied.front(), u"png"_s)));
    EXPECT_EQ(scalar(u"SELECT note_id FROM attachments WHERE id = ?1"_s, {copied.front()}).toString(), *copyId);

    // Unlike trashing, this removes the source's image file, so the read below succeeds only from
    // the copy's own bytes.
    syncWait(repo().deleteNote(sourceId));
    EXPECT_FALSE(syncWait(AttachmentStore::exists(image, u"png"_s)));
    EXPECT_EQ(syncWait(AttachmentStore::read(copied.front(), u"png"_s)), QByteArray("image bytes"));
}

TEST_F(DuplicateNoteTest, MissingOrTrashedNotesGiveNone)
{
    const QString book = createNotebook(u"Book"_s);
    const QString trashed = create(u"Gone"_s, {u"text"_s}, book);
    syncWait(repo().trashNote(trashed));
    EXPECT_EQ(syncWait(repo().duplicateNote(trashed)), std::nullopt);
    EXPECT_EQ(syncWait(repo().duplicateNote(uuid())), std::nullopt);
    // The query has no condition on trash, so the one row is the trashed source itself and neither
    // call added another.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM notes"_s).toInt(), 1);
}

class NotebooksDuplicateTest : public NoteStoreTest
{
};

TEST_F(NotebooksDuplicateTest, CopiesTheVisibleTreeWithFreshIdsAndNotesAboveAllOthers)
{
    // The start position below is taken over the whole table, so a note outside the duplicated
    // notebook counts as well.
    const QString other = createNotebook(u"Other"_s);
    NewNote high;
    high.notebookId = other;
    high.title = u"High"_s;
    high.position = 7000.0;
    syncWait(repo().createNote(high));

    const QString work = createNotebook(u"Work"_s);
    const QString f = createFolder(work, u"F"_s);
    // G lies inside F, so the copy of G must point at the new F and not at the source's folder id.
    const QString g = createFolder(work, u"G"_s, f);
    const QString trashedFolder = createFolder(work, u"Trashed"_s);
    const QString image = AttachmentStore::mintId();
    syncWait(AttachmentStore::write(image, u"jpg"_s, "photo"));
    create(u"Top"_s, {u"![p](%1)"_s.arg(attachmentRef(image, u"jpg"_s))}, work);
    create(u"In F"_s, {u"f"_s}, work, f);
    create(u"In G"_s, {u"g"_s}, work, g);
    create(u"In trashed folder"_s, {u"t"_s}, work, trashedFolder);
    const QString trashedNote = create(u"Trashed itself"_s, {u"x"_s}, work);
    syncWait(repo().trashFolder(trashedFolder));
    syncWait(repo().trashNote(trashedNote));
    // The source list, read before duplicating, gives the expected titles and their order. It
    // leaves out the note trashed itself and the one in the trashed folder.
    QStringList listedTitles;
    for (const Note &listed : syncWait(repo().getNotesInNotebook(work)))
        listedTitles.append(listed.title);

    // This must be read before the call, because the copies raise the maximum. If the highest
    // position is 12000, the three copies are expected at 13000, 14000 and 15000.
    const double start = scalar(u"SELECT MAX(position) FROM notes"_s).toDouble() + 1000.0;

    const QString copyId = syncWait(repo().duplicateNotebook(work));
    ASSERT_NE(copyId, work);
    EXPECT_EQ(syncWait(repo().getNotebookName(copyId)), u"Work (duplicate)"_s);

    const QList<Folder> folders = syncWait(repo().getFolders(copyId));
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders.at(0).name, u"F"_s);
    EXPECT_EQ(folders.at(0).parentId, std::nullopt);
    EXPECT_EQ(folders.at(1).name, u"G"_s);
    EXPECT_EQ(folders.at(1).parentId, folders.at(0).id);
    EXPECT_NE(folders.at(0).id, f);
    EXPECT_NE(folders.at(1).id, g);

    const SqlRows notes = rows(u"SELECT id, title, folder_id, position FROM notes WHERE notebook_id = ?1 "
                               "ORDER BY position"_s,
                               {copyId});
    ASSERT_EQ(notes.size(), 3);
    QStringList titles;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        titles.append(notes.at(i).value(u"title"_s).toString());
        EXPECT_EQ(notes.at(i).value(u"position"_s).toDouble(), start + 1000.0 * double(i));
    }
    // The rows are sorted by rising position, so equal lists mean the copies keep the order in
    // which the source notebook lists its notes.
    EXPECT_EQ(titles, listedTitles);
    for (const SqlRow &row : notes) {
        const QString title = row.value(u"title"_s).toString();
        // A null folder id reads as an empty string, which is how a note at the top level is told
        // apart below.
        const QString folderId = row.value(u"folder_id"_s).toString();
        if (title == u"In F"_s)
            EXPECT_EQ(folderId, folders.at(0).id);
        else if (title == u"In G"_s)
            EXPECT_EQ(folderId, folders.at(1).id);
        else
            EXPECT_TRUE(folderId.isEmpty());
    }

    // The copy keeps its picture when the source notebook is deleted for good.
    syncWait(repo().deleteNotebook(work));
    EXPECT_FALSE(syncWait(AttachmentStore::exists(image, u"jpg"_s)));
    const QStringList copied = column(u"SELECT id FROM attachments"_s);
    // One row is left in the index: the source's went with its notebook, and this one belongs to
    // the copy.
    ASSERT_EQ(copied.size(), 1);
    EXPECT_TRUE(syncWait(AttachmentStore::exists(copied.front(), u"jpg"_s)));
}

TEST_F(NotebooksDuplicateTest, AMissingNotebookComesBackUnchangedAndNothingIsWritten)
{
    // Declared before the subscription, so it outlives the listener that writes to it by
    // reference. Any table change reported during the call would raise it above 0.
    int changes = 0;
    const auto subscription
        = db().crdt().onTablesChanged().listen([&changes](const TablesChangedEvent &) { ++changes; });
    const QString missing = uuid();
    EXPECT_EQ(syncWait(repo().duplicateNotebook(missing)), missing);
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace orvane::test
