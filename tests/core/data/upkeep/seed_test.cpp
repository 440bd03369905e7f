// Seeding the default notebook: a store always has a notebook to put a new note in.

#include "upkeep_fixture.h"

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

using UpkeepSeed = UpkeepStoreTest;

TEST_F(UpkeepSeed, AnEmptyStoreGetsOneNotesNotebookOnce)
{
    syncWait(repo().ensureSeeded());
    // Finds the notebook of the first call and must add nothing; otherwise the list below would
    // hold two.
    syncWait(repo().ensureSeeded());

    const QList<Notebook> notebooks = syncWait(repo().getNotebooks());
    ASSERT_EQ(notebooks.size(), 1);
    EXPECT_EQ(notebooks.front().name, QStringLiteral("Notes"));
    EXPECT_EQ(notebooks.front().position, 1000.0);
}

TEST_F(UpkeepSeed, WithEveryNotebookTrashedNotesComesAfterThem)
{
    // A trashed notebook keeps its row, with deleted_at set and is_deleted still 0, but
    // getNotebooks leaves it out. Seeding therefore has to act although rows exist.
    for (const QString &name : {QStringLiteral("Work"), QStringLiteral("Home")})
        syncWait(repo().trashNotebook(syncWait(repo().createNotebook(name))));
    // A tombstoned notebook does not count either.
    syncWait(repo().deleteNotebook(syncWait(repo().createNotebook(QStringLiteral("Gone")))));

    syncWait(repo().ensureSeeded());

    const QList<Notebook> notebooks = syncWait(repo().getNotebooks());
    ASSERT_EQ(notebooks.size(), 1);
    EXPECT_EQ(notebooks.front().name, QStringLiteral("Notes"));
    // The trashed rows still hold their positions, so the new notebook must be placed after the
    // highest of them and not at the start as in an empty store.
    const double highestTrashed = scalar(QStringLiteral("SELECT max(position) FROM notebooks WHERE is_deleted = 0 "
                                                        "AND deleted_at IS NOT NULL"))
                                      .toDouble();
    EXPECT_GT(notebooks.front().position, highestTrashed);
}

} // namespace
} // namespace orvane::test
