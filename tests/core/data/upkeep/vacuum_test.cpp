// The tombstone vacuum on a real store: which tombstones go by their clock day, batches over a
// large backlog, and the search rows of vacuumed notes.

#include "upkeep_fixture.h"

#include "core/data/note_repository_provider.h"
#include "core/data/tombstone_vacuum_gate.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/time/fake_time.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvane::test {
namespace {

using UpkeepVacuum = UpkeepStoreTest;

// A tombstone goes when the date of its clock stamp lies before the cutoff date. The cutoff is the
// earlier of two moments, 30 days before now and the pushed-through moment if there is one, and
// its time of day is ignored.
TEST_F(UpkeepVacuum, RemovesTombstonesOfDaysBeforeTheCutoffDateOnly)
{
    struct Case {
        const char *now;
        std::optional<const char *> pushedThrough;
        const char *goes;
        const char *stays;
    };
    // In the second row, 30 days before 15 January is 16 December: the tombstone one microsecond
    // before that midnight goes, and the one a microsecond after it stays.
    const Case cases[] = {
        // 30 days back from 2026-03-31T10:00 is 2026-03-01T10:00: the cutoff day itself stays.
        {"2026-03-31T10:00:00Z", std::nullopt, "2026-02-28T23:59:00Z", "2026-03-01T00:00:00Z"},
        {"2026-01-15T00:30:00Z", std::nullopt, "2025-12-15T23:59:59.999999Z", "2025-12-16T00:00:00.000001Z"},
        // An earlier pushed-through moment wins; only its date counts.
        {"2026-05-01T00:00:00Z", "2026-03-20T08:00:00Z", "2026-03-19T23:59:59.999999Z", "2026-03-20T00:00:00Z"},
        // A pushed-through moment inside the 30 days does not let newer tombstones go.
        {"2026-05-01T00:00:00Z", "2026-04-25T00:00:00Z", "2026-03-31T23:59:00Z", "2026-04-01T00:00:00Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now);
        // The cases use the same ids, so rows left by the case before would clash with the new
        // ones.
        plain(QStringLiteral("DELETE FROM note_blocks"));
        block(QStringLiteral("goes"), true, QString::fromLatin1(c.goes));
        block(QStringLiteral("stays"), true, QString::fromLatin1(c.stays));
        // Far older than any cutoff here but not deleted: age alone must not remove a row.
        block(QStringLiteral("live"), false, QStringLiteral("2020-01-01T00:00:00Z"));

        // Can be set after the rows are written, because block() takes its stamps from the given
        // text and not from the clock.
        ScopedFakeTime time(micros(QString::fromLatin1(c.now)));
        std::optional<qint64> pushed;
        if (c.pushedThrough)
            pushed = micros(QString::fromLatin1(*c.pushedThrough));
        EXPECT_EQ(syncWait(repo().vacuumTombstones(pushed)), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM note_blocks WHERE id = 'goes'")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM note_blocks WHERE id IN ('stays', 'live')")), 2);
    }
}

TEST_F(UpkeepVacuum, ClearsALargeBacklogAcrossTablesAndCountsEveryRow)
{
    // With the clock set below to 15 January 2026 the cutoff date is 16 December 2025, so
    // tombstones with this stamp are due.
    const QString old = stamp(QStringLiteral("2025-11-01T12:00:00Z"));
    // 12001 goes in batches of 5000, 5000 and 2001; exactly 5000 needs a second, empty batch.
    plain(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 12001) "
                         "INSERT INTO note_blocks (id, note_id, position, type, text, indent, is_deleted, hlc, "
                         "node_id, modified) SELECT 'b' || x, 'n', x, 'paragraph', '', 0, 1, ?1, ?2, ?1 FROM c"),
          {old, kNoteStoreNode});
    plain(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) "
                         "INSERT INTO note_versions (id, note_id, created_at, title, style, summary, blocks, "
                         "is_deleted, hlc, node_id, modified) SELECT 'v' || x, 'n', 1, '', 'outline', '', '[]', 1, "
                         "?1, ?2, ?1 FROM c"),
          {old, kNoteStoreNode});
    // Both folders carry the same old stamp, but only f1 is a tombstone, so this table adds one to
    // the total.
    plain(QStringLiteral("INSERT INTO folders (id, notebook_id, name, position, is_deleted, hlc, node_id, modified) "
                         "VALUES ('f1', 'b', 'F', 1, 1, ?1, ?2, ?1), ('f2', 'b', 'F', 2, 0, ?1, ?2, ?1)"),
          {old, kNoteStoreNode});
    block(QStringLiteral("live"), false, QStringLiteral("2025-11-01T12:00:00Z"));

    ScopedFakeTime time(micros(QStringLiteral("2026-01-15T00:30:00Z")));
    // 12001 blocks, 5000 versions and the folder f1 make 17002: the result sums over batches and
    // tables.
    EXPECT_EQ(syncWait(repo().vacuumTombstones()), 12001 + 5000 + 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM note_blocks")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM note_versions")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM folders WHERE id = 'f2'")), 1);
    // Nothing left: a second run removes nothing.
    EXPECT_EQ(syncWait(repo().vacuumTombstones()), 0);
}

TEST_F(UpkeepVacuum, TakesAVacuumedNotesSearchRowAndAnnouncesNothing)
{
    {
        // The notes and the deletion are written under this earlier clock, so the tombstone dates
        // from 1 November and is past the cutoff of 16 December. The block ends this fake time
        // before the next one begins.
        ScopedFakeTime time(micros(QStringLiteral("2025-11-01T12:00:00.000001Z")));
        for (const char *id : {"gone", "kept"}) {
            replicated(QStringLiteral("INSERT INTO notes (id, notebook_id, title, preview, summary, style, position, "
                                      "created_at) VALUES (?1, 'b', 'T', '', '', 'outline', 1000.0, 1)"),
                       {QString::fromLatin1(id)});
        }
        // Written by hand, with each search row taking the rowid of its note.
        plain(QStringLiteral("INSERT INTO notes_fts (rowid, note_id, title, body) SELECT rowid, id, title, 'body' "
                             "FROM notes"));
        // A replicated delete leaves the row in place as a tombstone, which the check after this
        // block confirms before the vacuum is tried.
        replicated(QStringLiteral("DELETE FROM notes WHERE id = 'gone'"));
    }
    ASSERT_EQ(count(QStringLiteral("SELECT is_deleted FROM notes WHERE id = 'gone'")), 1);

    ScopedFakeTime time(micros(QStringLiteral("2026-01-15T00:30:00Z")));
    int announcements = 0;
    // Listening starts after the setup writes, so that a count above 0 would come from the vacuum.
    auto listening = db().crdt().onTablesChanged().listen([&](const auto &) { ++announcements; });
    // Counts the note alone; its search row goes as well but is not added to the result.
    EXPECT_EQ(syncWait(repo().vacuumTombstones()), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM notes WHERE id = 'gone'")), 0);
    const SqlRows search = rows(QStringLiteral("SELECT note_id FROM notes_fts"));
    ASSERT_EQ(search.size(), 1);
    EXPECT_EQ(search.front().valueAt(0).toString(), QStringLiteral("kept"));
    EXPECT_EQ(announcements, 0);
}

TEST_F(UpkeepVacuum, TheDailyGateVacuumsOnceADayWithThePushedThroughMoment)
{
    ScopedFakeTime time(micros(QStringLiteral("2026-01-15T00:30:00Z")));
    auto preferences = std::make_shared<InMemoryPreferences>();
    // The fixture owns the repository; the gate only borrows it.
    std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
    block(QStringLiteral("first"), true, QStringLiteral("2025-11-01T00:00:00Z"));

    // No time is stored yet, so the first call finds the gate open.
    EXPECT_EQ(syncWait(maybeVacuumTombstones(borrowed, preferences)), 1);
    EXPECT_EQ(preferences->getInt(tombstoneVacuumAtKey()), time.clock().nowMillis());

    // Its date is well before the cutoff, so at 23 hours nothing but the closed gate keeps it.
    block(QStringLiteral("second"), true, QStringLiteral("2025-11-02T00:00:00Z"));
    time.advance(std::chrono::hours(23));
    EXPECT_EQ(syncWait(maybeVacuumTombstones(borrowed, preferences)), 0);

    // A day later the gate opens, but the account has only been given what came before.
    time.advance(std::chrono::hours(1));
    // The pushed-through moment makes 2 November the cutoff date. The tombstone is stamped at
    // midnight of that same day, 12 hours before the moment, and stays because only earlier dates
    // go.
    EXPECT_EQ(syncWait(maybeVacuumTombstones(borrowed, preferences, micros(QStringLiteral("2025-11-02T12:00:00Z")))),
              0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM note_blocks WHERE id = 'second'")), 1);
    // A vacuum that removes nothing still counts as a run: the time is stored and the gate closes
    // for another day.
    EXPECT_EQ(preferences->getInt(tombstoneVacuumAtKey()), time.clock().nowMillis());
}

} // namespace
} // namespace orvane::test
