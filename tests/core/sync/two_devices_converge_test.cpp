/*
 * Follows one note between two devices: the first creates and syncs it, the second pulls and edits
 * it, and the first syncs again to receive the edit. At the end both databases must hold equal
 * replicated rows, and the first device's search must know the new text and no longer the old. The
 * order of the sync calls matters, since an edit has to be synced by one device before the other
 * can receive it.
 */
#include "sync_service_test_support.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Every replicated row of the device, table by table in key order, without the local `modified`
// column.
QList<SqlRows> replicatedRows(SyncPeer &peer)
{
    QList<SqlRows> tables;
    // SQL promises no row order without ORDER BY, so equal tables could otherwise compare as
    // different.
    for (const QString &table : syncWait(peer.crdt().getTables())) {
        // `table` comes from the store's own schema.
        SqlRows rows = syncWait(peer.repo->database().crdt().connection().query(
            u"SELECT * FROM %1 ORDER BY id"_s.arg(table)));
        for (SqlRow &row : rows)
            row.remove(u"modified"_s);
        tables.append(rows);
    }
    return tables;
}

} // namespace

class TwoDevicesConverge : public SyncServiceTest
{
};

TEST_F(TwoDevicesConverge, AnEditMadeOnOneDeviceReachesTheOtherAndItsSearch)
{
    SyncPeer &first = localPeer();
    const QString notebookId = createNotebook(u"Trips"_s);
    const QString noteId = create(u"Lisbon"_s, {u"pastel de nata"_s, u"tram 28"_s}, notebookId);
    // The result is 0 although a notebook and a note go out, so it does not count what was pushed.
    EXPECT_EQ(syncWait(first.service->syncNow()), 0);

    SyncPeer &second = newPeer(u"second"_s, uuid());
    // False means no snapshot was used, so the note can only arrive with the pull below.
    EXPECT_FALSE(syncWait(second.service->bootstrapFromSnapshot()));
    EXPECT_EQ(syncWait(second.service->pull(true)), 1);
    EXPECT_EQ(ids(syncWait(second.repo->search(u"nata"_s))), QStringList{noteId});

    NoteUpdate edit;
    edit.title = u"Lisbon in May"_s;
    edit.blocks = paragraphs({u"sardines and fado"_s});
    syncWait(second.repo->updateNote(noteId, edit));
    EXPECT_EQ(syncWait(second.service->syncNow()), 0);

    int announced = 0;
    first.service->setOnRemoteChange([&] { ++announced; });
    EXPECT_EQ(syncWait(first.service->syncNow()), 1);
    EXPECT_EQ(announced, 1);

    EXPECT_EQ(replicatedRows(first), replicatedRows(second));
    EXPECT_EQ(ids(syncWait(repo().search(u"fado"_s))), QStringList{noteId});
    EXPECT_EQ(ids(syncWait(repo().search(u"May"_s))), QStringList{noteId});
    // The edit replaced the block, so its old words must leave the index; adding the new ones is
    // not enough.
    EXPECT_TRUE(syncWait(repo().search(u"nata"_s)).isEmpty());
    const auto note = syncWait(repo().getNote(noteId));
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(note->title, u"Lisbon in May"_s);
}
