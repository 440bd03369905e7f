// The note repository's provider over a real store in a temporary data folder: the start-up
// chores in their order, the upkeep it starts without waiting, and closing on disposal.

#include "core/app/preferences_provider.h"
#include "core/app/secure_store_provider.h"
#include "core/data/key_manager.h"
#include "core/data/media_sweep.h"
#include "core/data/note_repository_provider.h"
#include "core/data/store_open/store_fixture.h"
#include "core/data/tombstone_vacuum_gate.h"
#include "core/media/source_audio.h"
#include "core/sync/sync_store.h"
#include "platform/db/sql_exception.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/in_memory_secure_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace orvane::test {
namespace {

// Each test first fills the temporary folder and the in-memory stores, then opens the repository
// through a container and checks what the start-up left in them. The overrides are read when the
// container is built, so a prepared library and its stores must be in place before
// openRepository(). Part of the start-up work runs on after the open returns, so results of the
// upkeep are checked only after a poll on its traces.
constexpr qint64 kHour = 3600 * 1000;

class StoreOpenChores : public StoreDirTest
{
protected:
    void TearDown() override
    {
        // Disposal closes the database in the background; let it finish before the folder goes.
        m_container.reset();
        // A repository held by a test body is gone by now, so the weak pointer expires when the
        // background closing drops the last reference. A test that opened nothing passes at once.
        // The check does not return on failure, so the base clean-up below still runs.
        EXPECT_TRUE(waitUntil([&] { return m_opened.expired(); }));
        StoreDirTest::TearDown();
    }

    /// The repository of a new container over the test's stores.
    std::shared_ptr<NoteRepository> openRepository()
    {
        // The container shares both stores with the fixture, so a test can read afterwards what
        // the provider wrote there.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override>{
            secureStoreProvider.overrideWithValue(m_secure), preferencesProvider.overrideWithValue(m_preferences)});
        auto repository = syncWait(m_container->readFuture(noteRepositoryProvider));
        // Only a weak pointer is kept, since a strong one would stop the wait in TearDown from
        // ever ending.
        m_opened = repository;
        return repository;
    }
    /// Runs `body` on the library the provider will open, before it opens it.
    template<typename Body>
    void prepareLibrary(Body body)
    {
        // The store holds the same key and node id that the library is created with, so the
        // provider finds a matching key instead of making one.
        m_secure = std::make_shared<InMemorySecureStore>(
            QHash<QString, QString>{{KeyManager::keyEntry(), kOwnKey}, {nodeIdEntry(), kNode}});
        auto database = syncWait(OrvaneDatabase::open(kOwnKey, kNode, dbFile()));
        {
            // The inner scope ends the repository before the database it was built on is closed.
            NoteRepository repository(*database);
            body(*database, repository);
        }
        syncWait(database->close());
    }
    static void put(const QString &file, const QByteArray &bytes, qint64 ageMillis = 0)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // The flush comes before the time is set, because bytes written later, on closing, would
        // set the modification time back to now.
        ASSERT_TRUE(out.flush());
        ASSERT_TRUE(out.setFileTime(QDateTime::currentDateTimeUtc().addMSecs(-ageMillis),
                                    QFileDevice::FileModificationTime));
    }
    /// Waits for the upkeep that the provider started without waiting.
    bool upkeepFinished(bool vacuums)
    {
        // The upkeep reports nothing to the caller, so its traces are polled: the time stamps in
        // the preferences and an empty print jobs folder. Pass false when no vacuum is due, or the
        // wait for its stamp can only time out.
        return waitUntil([&] {
            return m_preferences->containsKey(mediaSweepAtKey())
                   && (!vacuums || m_preferences->containsKey(tombstoneVacuumAtKey()))
                   && QDir(printJobsDir()).isEmpty();
        });
    }

    std::unique_ptr<ProviderContainer> m_container;
    std::weak_ptr<NoteRepository> m_opened;
    std::shared_ptr<InMemorySecureStore> m_secure = std::make_shared<InMemorySecureStore>();
    std::shared_ptr<InMemoryPreferences> m_preferences = std::make_shared<InMemoryPreferences>();
};

TEST_F(StoreOpenChores, FirstStartSeedsNotesAndStartsTheUpkeep)
{
    // No note refers to this file, and it is dated 25 * 3,600,000 = 90,000,000 ms back.
    put(audioDir() + QStringLiteral("/orphan.wav"), "x", 25 * kHour);
    put(printJobsDir() + QStringLiteral("/job/index.html"), "<html>");

    const auto repository = openRepository();

    const QList<Notebook> notebooks = syncWait(repository->getNotebooks());
    ASSERT_EQ(notebooks.size(), 1);
    EXPECT_EQ(notebooks.front().name, QStringLiteral("Notes"));
    EXPECT_EQ(notebooks.front().position, 1000.0);
    ASSERT_TRUE(upkeepFinished(true));
    EXPECT_FALSE(QFile::exists(audioDir() + QStringLiteral("/orphan.wav")));
}

TEST_F(StoreOpenChores, SalvagedPlaceholdersStayDeadOnesGoAndASignedInDeviceLeavesTheVacuumToSync)
{
    QString salvaged;
    QString dead;
    QString trashedBook;
    prepareLibrary([&](OrvaneDatabase &database, NoteRepository &repository) {
        trashedBook = syncWait(repository.createNotebook(QStringLiteral("Old")));
        syncWait(repository.trashNotebook(trashedBook));
        NewNote placeholder;
        placeholder.notebookId = trashedBook;
        placeholder.rawTranscript = QStringLiteral("   ");
        placeholder.pending = true;
        // Both notes come from the same blank, pending placeholder. Only the audio file written
        // for the first one below decides which is salvaged and which is tombstoned.
        salvaged = syncWait(repository.createNote(placeholder));
        dead = syncWait(repository.createNote(placeholder));
        // This row is already a tombstone with stamps from 2020. It is still counted at the end,
        // which shows that no vacuum took it.
        syncWait(database.crdt().connection().execute(
            QStringLiteral("INSERT INTO folders (id, notebook_id, name, position, is_deleted, hlc, node_id, modified) "
                           "VALUES ('old', 'b', 'F', 1, 1, '2020-01-01T00:00:00.000Z-0000-n', 'n', "
                           "'2020-01-01T00:00:00.000Z-0000-n')")));
    });
    // The 32,000 bytes give the duration of 1000 ms expected below, so 32 bytes count as one
    // millisecond.
    put(pendingSourcePath(salvaged), QByteArray(32000, '\1'));
    m_preferences->setString(SyncStore::accountKey(), QStringLiteral("account"));

    const auto repository = openRepository();

    const std::optional<Note> rescued = syncWait(repository->getNote(salvaged));
    ASSERT_TRUE(rescued);
    EXPECT_EQ(rescued->title, QStringLiteral("Voice note"));
    EXPECT_TRUE(rescued->pending);
    EXPECT_EQ(rescued->audioDurationMs, 1000);
    EXPECT_FALSE(QFile::exists(pendingSourcePath(salvaged)));
    EXPECT_TRUE(syncWait(repository->isNoteTombstoned(dead)));

    // Every notebook was in the trash: a new "Notes" comes after the trashed one.
    const QList<Notebook> notebooks = syncWait(repository->getNotebooks());
    ASSERT_EQ(notebooks.size(), 1);
    EXPECT_EQ(notebooks.front().name, QStringLiteral("Notes"));
    EXPECT_GT(notebooks.front().position, 1000.0);

    ASSERT_TRUE(upkeepFinished(false));
    EXPECT_FALSE(m_preferences->containsKey(tombstoneVacuumAtKey()));
    const SqlRows tombstones = syncWait(repository->database().crdt().connection().query(
        QStringLiteral("SELECT count(*) FROM folders WHERE id = 'old'")));
    EXPECT_EQ(tombstones.front().valueAt(0).toInt(), 1);
}

TEST_F(StoreOpenChores, DisposingTheProviderClosesTheDatabaseAndLaterCallsFailCleanly)
{
    const auto repository = openRepository();
    ASSERT_TRUE(upkeepFinished(true));
    EXPECT_EQ(syncWait(repository->getAllNotesCount()), 0);

    m_container.reset();
    // Closing runs in the background, so early calls may still succeed and are tried again. Only
    // an SqlException ends the wait; another exception type would fail the test.
    EXPECT_TRUE(waitUntil([&] {
        try {
            syncWait(repository->getAllNotesCount());
            return false;
        } catch (const SqlException &) {
            return true;
        }
    }));
}

} // namespace
} // namespace orvane::test
