/*
 * Exercises what can happen to local notebooks when a user signs in: merging them with the
 * account's, keeping both sides apart, discarding or removing the local ones, and resetting the
 * whole library. A test builds local and account notebooks side by side, passes the local ids to
 * one repository call, and then checks the result through the repository and through direct SQL.
 * The direct reads are needed because trashed and tombstoned rows do not show up in the ordinary
 * listings. Each repository call is waited for before the next step, so the checks see its
 * finished effect.
 */
#include "support/note_store_fixture.h"

#include "platform/db/sql_exception.h"

#include <gtest/gtest.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace orvane::test {
namespace {

// "Account" notebooks are those not in the local ids a strategy is given.
class SignInMergeTest : public NoteStoreTest
{
protected:
    // Reads the row directly, whatever its state, so it also works for trashed notes.
    QString titleOf(const QString &noteId)
    {
        return scalar(u"SELECT title FROM notes WHERE id = ?1"_s, {noteId}).toString();
    }
    // A table name cannot be a bound SQL parameter, so it is put into the text, while the id is
    // bound.
    QString nameOf(const QString &table, const QString &id)
    {
        // `table` comes from the test itself.
        return scalar(u"SELECT name FROM %1 WHERE id = ?1"_s.arg(table), {id}).toString();
    }
    /// The live, untrashed folders of the notebook as "name" or "parent name/name", by position.
    QStringList folderPaths(const QString &notebookId)
    {
        // Only the direct parent is looked up, so a folder three levels down shows as "Old/Older"
        // without its grandparent.
        QStringList paths;
        for (const Folder &folder : syncWait(repo().getFolders(notebookId))) {
            const QString parent = folder.parentId ? nameOf(u"folders"_s, *folder.parentId) + u'/' : QString();
            paths.append(parent + folder.name);
        }
        return paths;
    }
};

TEST_F(SignInMergeTest, KeepsTheAccountNotebookAndMarksNotesThatClashInOnePlace)
{
    // "Work" and "work " count as the same name, since case and surrounding spaces are ignored.
    // The same goes for the folders "Travel" and "travel", which is why the two "Plan" notes end
    // up in one place.
    const QString work = createNotebook(u"Work"_s);
    const QString travel = createFolder(work, u"Travel"_s);
    const QString localPlan = create(u"Plan"_s, {u"plan one"_s}, work, travel);
    const QString localAgenda = create(u"Agenda"_s, {u"agenda one"_s}, work);

    const QString account = createNotebook(u"work "_s);
    const QString accountTravel = createFolder(account, u"travel"_s);
    const QString accountPlan = create(u"Plan"_s, {u"plan two"_s}, account, accountTravel);
    // Same title, other folder of the target: no clash.
    const QString accountAgenda = create(u"Agenda"_s, {u"agenda two"_s}, account, accountTravel);

    // Only the local id is passed. The account's notebook becomes the target although it was
    // created later, and it keeps its own spelling.
    syncWait(repo().autoMergeOnSignIn({work}));

    EXPECT_EQ(idsOf(syncWait(repo().getNotebooks())), QStringList{account});
    EXPECT_EQ(nameOf(u"notebooks"_s, account), u"work "_s);
    // The result is an optional, empty when no such row exists. Comparing with true tells a
    // tombstone from both a live row and a missing one; a plain truth test would also pass for a
    // live row.
    EXPECT_EQ(tombstoned(u"notebooks"_s, work), true);
    EXPECT_EQ(tombstoned(u"folders"_s, travel), true);
    EXPECT_EQ(folderPaths(account), QStringList{u"travel"_s});

    // placeOf() yields the notebook id, a slash and then the folder id, with nothing after the
    // slash for a note outside any folder.
    EXPECT_EQ(placeOf(localPlan), account + u'/' + accountTravel);
    EXPECT_EQ(placeOf(accountPlan), account + u'/' + accountTravel);
    // Both notes of a clash are renamed, each after the side it came from, so neither keeps the
    // bare title.
    EXPECT_EQ(titleOf(accountPlan), u"Plan (Synced)"_s);
    EXPECT_EQ(titleOf(localPlan), u"Plan (Local)"_s);
    EXPECT_EQ(placeOf(localAgenda), account + u'/');
    EXPECT_EQ(titleOf(localAgenda), u"Agenda"_s);
    EXPECT_EQ(titleOf(accountAgenda), u"Agenda"_s);
    // The new titles went through the note update, search row included.
    EXPECT_EQ(ids(syncWait(repo().search(u"Local"_s))), QStringList{localPlan});
    EXPECT_EQ(ids(syncWait(repo().search(u"Synced"_s))), QStringList{accountPlan});
    // Renaming must leave the note's blocks as they were.
    EXPECT_EQ(syncWait(repo().getNote(localPlan))->blocks.front().text, u"plan one"_s);
}

TEST_F(SignInMergeTest, MergesTheLaterOfTwoLocalNotebooksIntoTheEarlierAndLeavesSingletons)
{
    // All three notebooks are local, so there is no account notebook to prefer and the earliest
    // one becomes the target. The third name starts with a no-break space, which is trimmed like
    // an ordinary one. "Other" has no namesake and has to stay untouched.
    const QString ideas = createNotebook(u"Ideas"_s);
    const QString other = createNotebook(u"Other"_s);
    const QString shouting = createNotebook(u"\u00a0IDEAS"_s);
    const QString kept = create(u"Kept"_s, {u"x"_s}, ideas);
    const QString moved = create(u"Moved"_s, {u"y"_s}, shouting);
    const QString untouched = create(u"Untouched"_s, {u"z"_s}, other);

    syncWait(repo().autoMergeOnSignIn({ideas, other, shouting}));

    EXPECT_EQ(idsOf(syncWait(repo().getNotebooks())), (QStringList{ideas, other}));
    EXPECT_EQ(tombstoned(u"notebooks"_s, shouting), true);
    EXPECT_EQ(placeOf(kept), ideas + u'/');
    EXPECT_EQ(placeOf(moved), ideas + u'/');
    EXPECT_EQ(placeOf(untouched), other + u'/');
}

TEST_F(SignInMergeTest, TrashedFoldersAndNotesArriveStillTrashedUnderTheMappedParent)
{
    // Builds Home / Trips / Old / Older and then trashes Old, so a trashed folder sits between a
    // live parent and a child that was not trashed by itself.
    const QString local = createNotebook(u"Home"_s);
    const QString trips = createFolder(local, u"Trips"_s);
    const QString old = createFolder(local, u"Old"_s, trips);
    const QString older = createFolder(local, u"Older"_s, old);
    const QString inOlder = note(local, older, u"In older"_s);
    // The last argument is the note's deleted_at, read back as 7 after the merge.
    const QString trashedTop = note(local, std::nullopt, u"Trashed"_s, 7);
    syncWait(repo().trashFolder(old));
    // Taken before the merge, to prove that moving the folder keeps its original trash time
    // instead of setting a new one.
    const qint64 oldTrashedAt = scalar(u"SELECT deleted_at FROM folders WHERE id = ?1"_s, {old}).toLongLong();

    const QString account = createNotebook(u"home"_s);
    const QString accountTrips = createFolder(account, u"trips"_s);

    syncWait(repo().autoMergeOnSignIn({local}));

    // Old is looked up by its former id: a trashed folder is moved as the same row, whereas a live
    // one such as Trips is merged into its namesake and tombstoned. Its parent has to become the
    // account's trips, because the local Trips is gone after the merge.
    const SqlRows moved = rows(u"SELECT notebook_id, parent_id, deleted_at FROM folders WHERE id = ?1"_s, {old});
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.front().valueAt(0).toString(), account);
    EXPECT_EQ(moved.front().valueAt(1).toString(), accountTrips);
    EXPECT_EQ(moved.front().valueAt(2).toLongLong(), oldTrashedAt);
    // A trashed parent moves along, so its trashed child keeps it.
    EXPECT_EQ(scalar(u"SELECT parent_id FROM folders WHERE id = ?1"_s, {older}).toString(), old);
    EXPECT_EQ(tombstoned(u"folders"_s, older), false);
    // Older moved along with its own id, so the note inside needs only a new notebook and keeps
    // its folder.
    EXPECT_EQ(placeOf(inOlder), account + u'/' + older);
    EXPECT_EQ(placeOf(trashedTop), account + u'/');
    EXPECT_EQ(scalar(u"SELECT deleted_at FROM notes WHERE id = ?1"_s, {trashedTop}).toLongLong(), 7);
    EXPECT_EQ(tombstoned(u"folders"_s, trips), true);

    // Restoring the trashed folder brings it back inside the account's notebook.
    syncWait(repo().restoreFolder(old));
    QStringList paths = folderPaths(account);
    // Sorted because the test is about which folders exist, not about their positions. Capitals
    // sort before small letters, which puts "Old/Older" first.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{u"Old/Older"_s, u"trips"_s, u"trips/Old"_s}));
}

TEST_F(SignInMergeTest, SourceFoldersWithOneKeyUnderOneParentShareOneNewFolder)
{
    // "Plans" and " plans" share one key under the notebook root. "Q1" and "q1 " start out under
    // different parents, but once those parents map to one folder, these two collide as well.
    const QString local = createNotebook(u"Work"_s);
    const QString plans = createFolder(local, u"Plans"_s);
    const QString plansAgain = createFolder(local, u" plans"_s);
    const QString quarter = createFolder(local, u"Q1"_s, plans);
    const QString quarterAgain = createFolder(local, u"q1 "_s, plansAgain);
    const QString first = note(local, plans, u"First"_s);
    const QString second = note(local, plansAgain, u"Second"_s);
    const QString third = note(local, quarterAgain, u"Third"_s);
    const QString account = createNotebook(u"work"_s);

    syncWait(repo().autoMergeOnSignIn({local}));

    const QList<Folder> folders = syncWait(repo().getFolders(account));
    // Fatal, because the checks below index the folder list by position. folderPaths() reads the
    // same listing, so index 0 is Plans and index 1 is Q1. The names are those of the first folder
    // in each pair.
    ASSERT_EQ(folderPaths(account), (QStringList{u"Plans"_s, u"Plans/Q1"_s}));
    EXPECT_EQ(placeOf(first), account + u'/' + folders.at(0).id);
    EXPECT_EQ(placeOf(second), account + u'/' + folders.at(0).id);
    EXPECT_EQ(placeOf(third), account + u'/' + folders.at(1).id);
    // All four source folders end as tombstones, even the two whose names were kept, because the
    // shared folders are new rows with new ids.
    for (const QString &id : {plans, plansAgain, quarter, quarterAgain})
        EXPECT_EQ(tombstoned(u"folders"_s, id), true) << id.toStdString();
}

TEST_F(SignInMergeTest, TitlesAlreadyMarkedAndTrashedNamesakesAreLeftAlone)
{
    // After the merge both notes are called "Plan (Synced)" in one place. The account's title
    // already ends with its mark and is not marked again, while the local one gets its own mark
    // added behind the existing text.
    const QString local = createNotebook(u"Notes"_s);
    const QString localSynced = note(local, std::nullopt, u"Plan (Synced)"_s);
    const QString localDraft = note(local, std::nullopt, u"Draft"_s);
    const QString account = createNotebook(u"Notes"_s);
    const QString accountSynced = note(account, std::nullopt, u"Plan (Synced)"_s);
    // A trashed note does not count as a clash, so the live local "Draft" keeps its title.
    const QString trashedDraft = note(account, std::nullopt, u"Draft"_s, 5);

    syncWait(repo().autoMergeOnSignIn({local}));

    EXPECT_EQ(titleOf(accountSynced), u"Plan (Synced)"_s);
    EXPECT_EQ(titleOf(localSynced), u"Plan (Synced) (Local)"_s);
    EXPECT_EQ(titleOf(localDraft), u"Draft"_s);
    EXPECT_EQ(titleOf(trashedDraft), u"Draft"_s);
    EXPECT_EQ(placeOf(localDraft), account + u'/');
}

TEST_F(SignInMergeTest, ADatabaseErrorReachesTheCallerWithTheLibraryPartlyMerged)
{
    const QString local = createNotebook(u"Work"_s);
    const QString folder = createFolder(local, u"Inbox"_s);
    note(local, folder, u"Boom"_s);
    const QString account = createNotebook(u"Work"_s);
    // Fires only when an update sets notebook_id on the note titled "Boom", so the setup above is
    // unaffected and the merge fails exactly when it moves that note. RAISE(ABORT) makes SQLite
    // undo that statement and report an error.
    plain(u"CREATE TRIGGER refuse_boom BEFORE UPDATE OF notebook_id ON notes WHEN NEW.title = 'Boom' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);

    // The database error has to come through the asynchronous call unchanged in type. The merge
    // does not run as one transaction, so what was done before the failure stays.
    EXPECT_THROW(syncWait(repo().autoMergeOnSignIn({local})), SqlException);

    // The folder was already created in the target; the source was not deleted.
    EXPECT_EQ(folderPaths(account), QStringList{u"Inbox"_s});
    // The source notebook is deleted only after its contents have moved. A failure part-way
    // therefore leaves it in place, with the unmoved note still inside.
    EXPECT_EQ(tombstoned(u"notebooks"_s, local), false);
}

TEST_F(SignInMergeTest, KeepSeparateRenamesOnlyTheAccountsNamesakes)
{
    // "ideas" matches the local "Ideas" when case is ignored, whereas "Later" has no local
    // namesake. The new name is built from the account's own spelling, giving "ideas (Synced)".
    const QString ideas = createNotebook(u"Ideas"_s);
    const QString accountIdeas = createNotebook(u"ideas"_s);
    const QString later = createNotebook(u"Later"_s);
    const QString folder = createFolder(accountIdeas, u"Inside"_s);
    const QString inside = note(accountIdeas, folder);

    syncWait(repo().keepSyncedSeparate({ideas}));

    EXPECT_EQ(nameOf(u"notebooks"_s, accountIdeas), u"ideas (Synced)"_s);
    EXPECT_EQ(nameOf(u"notebooks"_s, ideas), u"Ideas"_s);
    EXPECT_EQ(nameOf(u"notebooks"_s, later), u"Later"_s);
    // Only the notebook's name changes; its folders and notes stay where they were.
    EXPECT_EQ(placeOf(inside), accountIdeas + u'/' + folder);
}

TEST_F(SignInMergeTest, DiscardLocalTrashesTheLocalNotebooksRestorably)
{
    syncWait(repo().ensureSeeded());
    // Seeding creates the first notebook, so the list is not empty here and front() is valid.
    const QString seeded = idsOf(syncWait(repo().getNotebooks())).front();
    const QString more = createNotebook(u"More"_s);
    const QString kept = note(more);
    const QString account = createNotebook(u"Account"_s);
    const QString gone = uuid();

    // The list holds an id that has no row and names one notebook twice. Neither may cause an
    // error, and the repeat must not count as a second trashing.
    syncWait(repo().discardLocalNotes({seeded, more, gone, more}));

    EXPECT_EQ(idsOf(syncWait(repo().getNotebooks())), QStringList{account});
    EXPECT_EQ(syncWait(repo().getTrashedNotebooks()).size(), 2);
    // No row exists for the unknown id, so none was created as a side effect of the call.
    EXPECT_FALSE(tombstoned(u"notebooks"_s, gone).has_value());

    // Discarding is a trashing and not a deletion, so restoring the notebook brings its note back
    // too.
    syncWait(repo().restoreNotebook(more));
    EXPECT_EQ(ids(syncWait(repo().getNotesInNotebook(more))), QStringList{kept});
}

TEST_F(SignInMergeTest, NotesPresentCountsTrashedNotesButNotTombstones)
{
    // This notebook's only note is in the trash. That still counts as content, since a trashed
    // note can be restored, while a tombstoned one cannot.
    const QString trashedOnly = notebook();
    note(trashedOnly, std::nullopt, u"Trashed"_s, 5);
    const QString tombstonedOnly = notebook();
    tombstone(u"notes"_s, note(tombstonedOnly));
    const QString empty = notebook();

    // The empty notebook comes first, to show that the check covers the whole list and does not
    // stop at the first id.
    EXPECT_TRUE(syncWait(repo().hasNotesInNotebooks({empty, trashedOnly})));
    EXPECT_FALSE(syncWait(repo().hasNotesInNotebooks({empty, tombstonedOnly, uuid()})));
    // An empty list of notebooks holds no notes, so the answer is false.
    EXPECT_FALSE(syncWait(repo().hasNotesInNotebooks({})));
}

TEST_F(SignInMergeTest, RemoveNotebooksDeletesEachWithItsContents)
{
    const QString first = createNotebook(u"First"_s);
    const QString folder = createFolder(first, u"Folder"_s);
    const QString inFolder = create(u"In folder"_s, {u"text"_s}, first, folder);
    const QString second = createNotebook(u"Second"_s);
    const QString trashed = note(second, std::nullopt, u"Trashed"_s, 5);
    const QString account = createNotebook(u"Account"_s);

    // The unknown id stands between two real ones, so the second notebook is deleted only if the
    // missing one does not stop the work.
    syncWait(repo().removeNotebooks({first, uuid(), second}));

    EXPECT_EQ(idsOf(syncWait(repo().getNotebooks())), QStringList{account});
    // The removal reaches notes inside folders and notes that were already in the trash. These are
    // tombstones, unlike the restorable trashing done by discardLocalNotes.
    for (const auto &[table, id] : {std::pair{u"notebooks"_s, first}, std::pair{u"notebooks"_s, second},
                                    std::pair{u"folders"_s, folder}, std::pair{u"notes"_s, inFolder},
                                    std::pair{u"notes"_s, trashed}})
        EXPECT_EQ(tombstoned(table, id), true) << table.toStdString();
    // Counts over the whole store, which works because the account notebook holds no notes and
    // should contribute no live blocks.
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM note_blocks WHERE is_deleted = 0"_s).toInt(), 0);
}

// Adds nothing to the shared fixture; it only gives the reset its own suite name in the test
// output.
class LibraryResetTest : public NoteStoreTest
{
};

TEST_F(LibraryResetTest, LeavesOnlyTheDefaultNotebookAndNoTombstones)
{
    // Fills the tables that the reset has to clear: a folder, a note with text and an image, a
    // saved version, and a deleted note that leaves a tombstone.
    const QString book = createNotebook(u"Book"_s);
    const QString folder = createFolder(book, u"Folder"_s);
    const QString attachment = writeImage();
    const QString kept = create(u"Kept"_s, {u"text"_s, image(attachment)}, book, folder);
    syncWait(repo().snapshotNote(kept));
    syncWait(repo().deleteNote(create(u"Deleted"_s, {u"gone"_s}, book)));
    notebook(true);
    // Guards against an empty test: without a tombstone and an attachment beforehand, the zero
    // counts below would prove nothing.
    ASSERT_GT(scalar(u"SELECT COUNT(*) FROM notes WHERE is_deleted = 1"_s).toInt(), 0);
    ASSERT_GT(scalar(u"SELECT COUNT(*) FROM attachments"_s).toInt(), 0);

    syncWait(repo().resetToDefaultState());

    // Counts rows without filtering on is_deleted, so marking them deleted would not be enough:
    // the rows themselves must be gone.
    for (const QString &table : {u"notes_fts"_s, u"attachments"_s, u"note_versions"_s, u"note_blocks"_s,
                                 u"notes"_s, u"folders"_s})
        EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM %1"_s.arg(table)).toInt(), 0) << table.toStdString();
    // Read without any filter as well, so a leftover trashed or tombstoned notebook would show up
    // as a second row.
    const SqlRows notebooks = rows(u"SELECT name, position, is_deleted, deleted_at, hlc FROM notebooks"_s);
    ASSERT_EQ(notebooks.size(), 1);
    EXPECT_EQ(notebooks.front().valueAt(0).toString(), u"Notes"_s);
    EXPECT_EQ(notebooks.front().valueAt(1).toDouble(), 1000.0);
    EXPECT_EQ(notebooks.front().valueAt(2).toInt(), 0);
    EXPECT_TRUE(notebooks.front().valueAt(3).isNull());
    // Seeded through the replicated store, so the new notebook replicates like any other.
    EXPECT_FALSE(notebooks.front().valueAt(4).toString().isEmpty());
    // Media files are the caller's.
    EXPECT_TRUE(fileExists(attachment));
}

} // namespace
} // namespace orvane::test
