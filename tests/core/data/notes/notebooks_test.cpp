/*
 * Covers notebooks and folders: creating, listing, ordering and renaming them, trashing them, and
 * moving whole trees between them. The tests build small trees through the repository, make one
 * structural call, then check where each folder and note ended up, trashed ones included. Some
 * shapes cannot be built that way, such as folders that are each other's parent, so their rows are
 * inserted through the replicated store. Table-change events are counted where a call must arrive
 * as one change or write nothing.
 */
#include "support/note_store_fixture.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace orvane::test {
namespace {

class NotebooksTest : public NoteStoreTest
{
protected:
    // The table name is put into the text because SQL parameters can only stand for values; the id
    // is bound as usual. A missing row reads as 0.0.
    double position(const QString &table, const QString &id)
    {
        return scalar(u"SELECT position FROM %1 WHERE id = ?1"_s.arg(table), {id}).toDouble();
    }
};

TEST_F(NotebooksTest, NewNotebooksStack1000ApartCountingTrashedButNotDeletedOnes)
{
    const QString first = createNotebook(u"First"_s);
    EXPECT_EQ(position(u"notebooks"_s, first), 1000.0);
    syncWait(repo().trashNotebook(first));
    // The trashed notebook at 1000 still counts, so this one goes to 2000. Once it is deleted its
    // tombstone no longer counts, the highest position is 1000 again, and the third notebook also
    // gets 2000.
    const QString second = createNotebook(u"Second"_s);
    EXPECT_EQ(position(u"notebooks"_s, second), 2000.0);

    syncWait(repo().deleteNotebook(second));
    EXPECT_EQ(tombstoned(u"notebooks"_s, second), true);
    const QString third = createNotebook(u"Third"_s);
    EXPECT_EQ(position(u"notebooks"_s, third), 2000.0);
}

TEST_F(NotebooksTest, ListCountsVisibleNotesAndLeavesOutTrashedNotebooks)
{
    const QString work = createNotebook(u"Work"_s);
    const QString trashedBook = createNotebook(u"Old"_s);
    const QString trashedFolder = createFolder(work, u"Gone"_s);
    const QString liveFolder = createFolder(work, u"Here"_s);
    note(work);
    note(work, liveFolder);
    note(work, trashedFolder);
    // The 5 is a deletion time, so the note is trashed on its own account although its notebook is
    // live.
    note(work, std::nullopt, u"Trashed"_s, 5);
    note(trashedBook);
    syncWait(repo().trashFolder(trashedFolder));
    syncWait(repo().trashNotebook(trashedBook));

    const QList<Notebook> listed = syncWait(repo().getNotebooks());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.front().id, work);
    EXPECT_EQ(listed.front().name, u"Work"_s);
    // Of the four notes in this notebook only the one at the top and the one in the live folder
    // count. The others are hidden, one by its trashed folder and one by its own deletion time.
    EXPECT_EQ(listed.front().noteCount, 2);
    EXPECT_EQ(listed.front().position, 1000.0);
    // Looking up a name ignores the trash, unlike the list; only an unknown id gives no value.
    EXPECT_EQ(syncWait(repo().getNotebookName(trashedBook)), u"Old"_s);
    EXPECT_EQ(syncWait(repo().getNotebookName(uuid())), std::nullopt);
}

TEST_F(NotebooksTest, ListOrdersByEverySortField)
{
    // Names differ in case only by ASCII letters; created_at and positions are set so that each
    // sort gives a different order.
    const QString a = uuid(), b = uuid(), c = uuid();
    replicated(u"INSERT INTO notebooks (id, name, position, created_at) VALUES (?1, 'beta', 3000.0, 20)"_s, {a});
    replicated(u"INSERT INTO notebooks (id, name, position, created_at) VALUES (?1, 'Alpha', 1000.0, 30)"_s, {b});
    replicated(u"INSERT INTO notebooks (id, name, position, created_at) VALUES (?1, 'Gamma', 2000.0, 10)"_s, {c});
    // a was modified last; b's only note is trashed, so b has no visible notes.
    replicated(u"INSERT INTO notes (id, notebook_id, title, preview, summary, style, position, created_at, "
               "updated_at) VALUES (?1, ?2, 't', '', '', 'outline', 1.0, 1, 900)"_s,
               {uuid(), a});
    // With no updated_at the creation time of the note is used. The notebooks therefore sort by
    // 900 for a and 500 for c, with b lowest as it has no visible note, which gives b, c, a when
    // ascending.
    replicated(u"INSERT INTO notes (id, notebook_id, title, preview, summary, style, position, created_at, "
               "updated_at) VALUES (?1, ?2, 't', '', '', 'outline', 1.0, 500, NULL)"_s,
               {uuid(), c});
    note(b, std::nullopt, u"t"_s, 7);

    // The title cases need a comparison that ignores case: by plain character codes the lower-case
    // "beta" would come after "Gamma", not between it and "Alpha".
    const struct {
        NoteSort sort;
        bool ascending;
        QStringList expected;
    } cases[] = {
        {NoteSort::manual, true, {b, c, a}},        {NoteSort::manual, false, {a, c, b}},
        {NoteSort::dateCreated, true, {c, a, b}},   {NoteSort::title, true, {b, a, c}},
        {NoteSort::title, false, {c, a, b}},        {NoteSort::dateModified, true, {b, c, a}},
        {NoteSort::dateModified, false, {a, c, b}},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(idsOf(syncWait(repo().getNotebooks(entry.sort, entry.ascending))), entry.expected)
            << enumName(entry.sort).toStdString() << (entry.ascending ? " ascending" : " descending");
    }
}

TEST_F(NotebooksTest, OrderIsRenumberedInOneChangeAndAnEmptyOrderWritesNothing)
{
    const QString a = createNotebook(u"A"_s), b = createNotebook(u"B"_s), c = createNotebook(u"C"_s);
    // Counting starts after the notebooks were created, so only the reordering is seen. Three
    // updated rows must arrive as a single event, or listeners would see half-finished orders.
    int changes = 0;
    const auto subscription
        = db().crdt().onTablesChanged().listen([&changes](const TablesChangedEvent &) { ++changes; });

    syncWait(repo().setNotebookOrder({c, a, b}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(idsOf(syncWait(repo().getNotebooks())), (QStringList{c, a, b}));
    EXPECT_EQ(position(u"notebooks"_s, c), 1000.0);
    EXPECT_EQ(position(u"notebooks"_s, a), 2000.0);
    EXPECT_EQ(position(u"notebooks"_s, b), 3000.0);

    syncWait(repo().setNotebookOrder({}));
    EXPECT_EQ(changes, 1);
}

TEST_F(NotebooksTest, RenamesStoreNamesExactlyEvenWhenTrashed)
{
    const QString book = createNotebook(u"Book"_s);
    const QString shelf = createFolder(book, u"Shelf"_s);
    syncWait(repo().trashNotebook(book));
    // The notebook is already in the trash, and the blanks and the tab around the names must
    // survive: nothing is trimmed.
    syncWait(repo().renameNotebook(book, u"  Spaced  "_s));
    syncWait(repo().renameFolder(shelf, u" Shelf\t"_s));
    EXPECT_EQ(syncWait(repo().getNotebookName(book)), u"  Spaced  "_s);
    EXPECT_EQ(scalar(u"SELECT name FROM folders WHERE id = ?1"_s, {shelf}).toString(), u" Shelf\t"_s);
}

TEST_F(NotebooksTest, MovingANotebookIntoAFolderCarriesItsTreeAndTrashesIt)
{
    const QString target = createNotebook(u"T"_s);
    const QString moved = createNotebook(u"N"_s);
    const QString f = createFolder(moved, u"F"_s);
    const QString g = createFolder(moved, u"G"_s);
    // Nested in F, so the tree has two levels: F and G have to get a new parent, while this one
    // must keep the parent it has.
    const QString h = createFolder(moved, u"H"_s, f);
    const QString topNote = note(moved);
    const QString trashedTopNote = note(moved, std::nullopt, u"Trashed"_s, 5);
    const QString noteInH = note(moved, h);

    syncWait(repo().moveNotebookIntoFolder(moved, target, std::nullopt));

    const QList<Folder> folders = syncWait(repo().getFolders(target));
    // The three folders that moved, plus a new one that takes the name of the notebook. The new
    // one is expected last, above the positions of the others.
    ASSERT_EQ(folders.size(), 4);
    const Folder &created = folders.back();
    EXPECT_EQ(created.name, u"N"_s);
    EXPECT_EQ(created.parentId, std::nullopt);
    QHash<QString, std::optional<QString>> parents;
    for (const Folder &entry : folders)
        parents.insert(entry.id, entry.parentId);
    EXPECT_EQ(parents.value(f), created.id);
    EXPECT_EQ(parents.value(g), created.id);
    EXPECT_EQ(parents.value(h), f);

    // A place is written as notebook id, slash, folder id. Notes from the top of the old notebook
    // now lie in the new folder, trashed ones too, while a note inside a folder stays in it and
    // only changes notebook.
    EXPECT_EQ(placeOf(topNote), target + u'/' + created.id);
    EXPECT_EQ(placeOf(trashedTopNote), target + u'/' + created.id);
    EXPECT_EQ(placeOf(noteInH), target + u'/' + h);
    EXPECT_TRUE(syncWait(repo().getFolders(moved)).isEmpty());
    // The emptied notebook goes to the trash and is not tombstoned.
    EXPECT_EQ(idsOf(syncWait(repo().getTrashedNotebooks())), QStringList{moved});
}

TEST_F(NotebooksTest, MissingSourcesWriteNothing)
{
    const QString book = createNotebook(u"Book"_s);
    int changes = 0;
    const auto subscription
        = db().crdt().onTablesChanged().listen([&changes](const TablesChangedEvent &) { ++changes; });

    syncWait(repo().moveNotebookIntoFolder(uuid(), book, std::nullopt));
    syncWait(repo().moveFolder(uuid(), book, std::nullopt));
    // An empty id tells the caller that there was nothing to convert.
    EXPECT_EQ(syncWait(repo().convertFolderToNotebook(uuid())), QString());
    EXPECT_EQ(changes, 0);
}

class FoldersTest : public NoteStoreTest
{
};

TEST_F(FoldersTest, NewFolderGoesAboveTheFoldersOfEveryNotebook)
{
    const QString a = createNotebook(u"A"_s), b = createNotebook(u"B"_s);
    createFolder(a, u"One"_s);
    const QString trashed = createFolder(a, u"Two"_s);
    syncWait(repo().trashFolder(trashed));
    const QString inB = createFolder(b, u"Three"_s);
    // This is the first folder of its notebook, yet it gets 3000: the highest position is taken
    // over all notebooks and includes the trashed folder at 2000.
    EXPECT_EQ(scalar(u"SELECT position FROM folders WHERE id = ?1"_s, {inB}).toDouble(), 3000.0);
}

TEST_F(FoldersTest, MovingAFolderTakesItsTrashedSubfolderAndAllNotesAlong)
{
    const QString source = createNotebook(u"S"_s), target = createNotebook(u"T"_s);
    const QString top = createFolder(source, u"Top"_s);
    const QString child = createFolder(source, u"Child"_s, top);
    const QString trashedChild = createFolder(source, u"Trashed"_s, top);
    const QString grandchild = createFolder(source, u"Grand"_s, trashedChild);
    const QString stays = createFolder(source, u"Stays"_s);
    const QString newParent = createFolder(target, u"Parent"_s);
    // Trashed only after the grandchild was put inside, so the moved tree has a trashed folder in
    // the middle with more below it.
    syncWait(repo().trashFolder(trashedChild));
    const QString inTop = note(source, top);
    const QString trashedInTop = note(source, top, u"Trashed"_s, 5);
    const QString inGrandchild = note(source, grandchild);
    const QString elsewhere = note(source, stays);

    syncWait(repo().moveFolder(top, target, newParent));

    // The walk has to go through the trashed folder to reach the grandchild; stopping there would
    // leave both behind in the old notebook.
    for (const QString &id : {top, child, trashedChild, grandchild})
        EXPECT_EQ(scalar(u"SELECT notebook_id FROM folders WHERE id = ?1"_s, {id}).toString(), target);
    EXPECT_EQ(scalar(u"SELECT notebook_id FROM folders WHERE id = ?1"_s, {stays}).toString(), source);
    EXPECT_EQ(scalar(u"SELECT parent_id FROM folders WHERE id = ?1"_s, {top}).toString(), newParent);
    // Only the folder being moved gets a new parent. Links inside the tree stay as they are, and
    // the trashed folder is still trashed after the move.
    EXPECT_EQ(scalar(u"SELECT parent_id FROM folders WHERE id = ?1"_s, {trashedChild}).toString(), top);
    EXPECT_FALSE(scalar(u"SELECT deleted_at FROM folders WHERE id = ?1"_s, {trashedChild}).isNull());
    EXPECT_EQ(placeOf(inTop), target + u'/' + top);
    EXPECT_EQ(placeOf(trashedInTop), target + u'/' + top);
    EXPECT_EQ(placeOf(inGrandchild), target + u'/' + grandchild);
    EXPECT_EQ(placeOf(elsewhere), source + u'/' + stays);
}

TEST_F(FoldersTest, ConvertingAFolderMakesANotebookOnceThenReturnsEmpty)
{
    const QString book = createNotebook(u"Book"_s);
    const QString f = createFolder(book, u"F"_s);
    const QString g = createFolder(book, u"G"_s, f);
    const QString inF = note(book, f);
    const QString inG = note(book, g);

    const QString converted = syncWait(repo().convertFolderToNotebook(f));
    ASSERT_FALSE(converted.isEmpty());
    EXPECT_EQ(syncWait(repo().getNotebookName(converted)), u"F"_s);
    const QList<Folder> folders = syncWait(repo().getFolders(converted));
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders.front().id, g);
    // Its parent has become the notebook itself, so the subfolder moves up to the top level.
    EXPECT_EQ(folders.front().parentId, std::nullopt);
    // Nothing after the slash means no folder: notes that lay directly in the converted folder are
    // now at the top of the notebook.
    EXPECT_EQ(placeOf(inF), converted + u'/');
    EXPECT_EQ(placeOf(inG), converted + u'/' + g);
    EXPECT_EQ(tombstoned(u"folders"_s, f), true);
    EXPECT_TRUE(syncWait(repo().getFolders(book)).isEmpty());

    // The folder is a tombstone by now, so a second call finds nothing to convert. The count of
    // two, the old notebook and the converted one, shows that no further notebook was made.
    EXPECT_EQ(syncWait(repo().convertFolderToNotebook(f)), QString());
    EXPECT_EQ(syncWait(repo().getNotebooks()).size(), 2);
}

// The tree walks are tested on ids and parent links alone, so every folder shares one notebook and
// uses its id as its name.
Folder folderAt(const QString &id, std::optional<QString> parent)
{
    return Folder{id, u"book"_s, std::move(parent), id, std::nullopt};
}

QStringList folderIds(const QList<Folder> &folders)
{
    QStringList ids;
    for (const Folder &folder : folders)
        ids.append(folder.id);
    return ids;
}

TEST(FoldersTreeTest, WalksVisitEachFolderOnceWhateverTheParentLinks)
{
    using Tree = QList<Folder>;
    // In the first case the walk from a takes b, then d below b, and only then e. Ordering parents
    // first finishes that tree before c, although c stands earlier in the list. The subtree starts
    // with the root even when the root is not listed. Folders in a cycle cannot be reached from
    // any top-level folder, so they follow after those that can, and none is lost or repeated.
    const struct {
        const char *name;
        Tree folders;
        QString root;
        QStringList subtree;
        QStringList parentsFirst;
    } cases[] = {
        {"depth first in list order",
         {folderAt(u"a"_s, {}), folderAt(u"b"_s, u"a"_s), folderAt(u"c"_s, {}), folderAt(u"d"_s, u"b"_s),
          folderAt(u"e"_s, u"a"_s)},
         u"a"_s,
         {u"a"_s, u"b"_s, u"d"_s, u"e"_s},
         {u"a"_s, u"b"_s, u"d"_s, u"e"_s, u"c"_s}},
        {"root missing from the list",
         {folderAt(u"b"_s, u"x"_s), folderAt(u"c"_s, u"b"_s)},
         u"x"_s,
         {u"x"_s, u"b"_s, u"c"_s},
         {u"b"_s, u"c"_s}},
        {"two-folder cycle",
         {folderAt(u"a"_s, u"b"_s), folderAt(u"b"_s, u"a"_s), folderAt(u"t"_s, {})},
         u"a"_s,
         {u"a"_s, u"b"_s},
         {u"t"_s, u"a"_s, u"b"_s}},
        {"own parent", {folderAt(u"a"_s, u"a"_s)}, u"a"_s, {u"a"_s}, {u"a"_s}},
    };
    for (const auto &entry : cases) {
        EXPECT_EQ(NoteRepository::_subtreeIds(entry.folders, entry.root), entry.subtree) << entry.name;
        EXPECT_EQ(folderIds(NoteRepository::_foldersParentsFirst(entry.folders)), entry.parentsFirst) << entry.name;
    }
}

TEST_F(FoldersTest, AReplicatedCycleDoesNotHangTrashOrMoves)
{
    const QString book = createNotebook(u"Book"_s), other = createNotebook(u"Other"_s);
    const QString a = uuid(), b = uuid();
    // Names a parent that does not exist yet; the next insert adds it with this folder as its own
    // parent, which closes the cycle.
    replicated(u"INSERT INTO folders (id, notebook_id, parent_id, name, position) VALUES (?1, ?2, ?3, 'A', 1.0)"_s,
               {a, book, b});
    replicated(u"INSERT INTO folders (id, notebook_id, parent_id, name, position) VALUES (?1, ?2, ?3, 'B', 2.0)"_s,
               {b, book, a});

    // The limit of five seconds makes an endless walk fail the test instead of blocking the whole
    // run. Each folder lies in the subtree of the other, so trashing one trashes both.
    syncWait(repo().trashFolder(a), std::chrono::seconds(5));
    EXPECT_FALSE(scalar(u"SELECT deleted_at FROM folders WHERE id = ?1"_s, {b}).isNull());
    syncWait(repo().restoreFolder(b), std::chrono::seconds(5));
    EXPECT_TRUE(scalar(u"SELECT deleted_at FROM folders WHERE id = ?1"_s, {a}).isNull());
    // Moving the folder to the top level clears its parent link and so breaks the cycle. The other
    // folder is still its child and goes along, and their positions 1 and 2 give the listed order.
    syncWait(repo().moveFolder(a, other, std::nullopt), std::chrono::seconds(5));
    EXPECT_EQ(folderIds(syncWait(repo().getFolders(other))), (QStringList{a, b}));
}

} // namespace
} // namespace orvane::test
