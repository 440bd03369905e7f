/*
 * Opens the note database on real files in a temporary data folder: at a first start and a
 * restart, with a failing secure store, and over a library made with another key. Containers of
 * one test share an in-memory secure store, so a new container acts as the next start of the same
 * installation. Reading the database provider runs openNoteDatabase, which may raise the recovery
 * prompt and then goes on only after confirmReset. Smaller tests take the prompt alone, the
 * install kind read from a path, the stored sync account and the lookup of kept recordings.
 */
#include "core/app/db_recovery_prompt_controller.h"
#include "core/app/install_kind.h"
#include "core/app/secure_store_provider.h"
#include "core/data/key_manager.h"
#include "core/data/store_providers.h"
#include "core/sync/kept_audio_path.h"
#include "core/sync/sync_store.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/in_memory_secure_store.h"
#include "store_fixture.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<std::shared_ptr<OrvaneDatabase>> openForTest(Ref &ref)
{
    // The task is a local, so it lives in this coroutine's frame until the open has finished. An
    // exception from the open leaves through the co_await and reaches whoever reads the provider.
    auto opening = openNoteDatabase(ref);
    std::shared_ptr<OrvaneDatabase> database = co_await opening;
    co_return database;
}

// Stands in for the note repository's provider, which opens the store the same way.
const auto testDatabaseProvider = FutureProvider<std::shared_ptr<OrvaneDatabase>>(u"testDatabase"_s, &openForTest);

// 64 hex digits spell 32 bytes. The anchors reject a key with anything before or after them, and
// upper-case digits do not match.
const QRegularExpression kHexKey(u"^[0-9a-f]{64}$"_s);
// The third group has to start with the version digit 4 and the fourth with 8, 9, a or b, as in
// the fixture's kNode: "-4c1a-8e2f-".
const QRegularExpression kUuidV4(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);

// Containers made here start with fresh provider state but see the same secure store, so what one
// open saved is there for the next.
class StoreOpenProviders : public StoreDirTest
{
protected:
    std::unique_ptr<ProviderContainer> makeContainer()
    {
        return std::make_unique<ProviderContainer>(
            std::vector<Override>{secureStoreProvider.overrideWithValue(m_store)});
    }

    std::shared_ptr<InMemorySecureStore> m_store = std::make_shared<InMemorySecureStore>();
};

TEST_F(StoreOpenProviders, FirstStartStoresAKeyAndNodeIdAndTheNextStartReopensTheLibrary)
{
    // SetUp has made the folder already; without it the open has to cope with a missing data
    // folder, as on a new machine.
    ASSERT_TRUE(QDir(dataDir()).removeRecursively());
    {
        auto container = makeContainer();
        EXPECT_EQ(syncWait(container->readFuture(dbPathProvider)), dataDir() + u"/orvane.db"_s);
        auto database = syncWait(container->readFuture(testDatabaseProvider));
        syncWait(database->crdt().connection().execute(u"CREATE TABLE marker(v TEXT)"_s));
        syncWait(database->crdt().connection().execute(u"INSERT INTO marker VALUES ('kept')"_s));
        // Has to come before the folder listing below: while the database is open, "-wal" and
        // "-shm" files can lie beside it, and the listing expects orvane.db alone.
        syncWait(database->close());
    }
    const QString key = m_store->values().value(KeyManager::keyEntry());
    const QString nodeId = m_store->values().value(nodeIdEntry());
    // A failure prints the key's length, not the key.
    EXPECT_TRUE(kHexKey.match(key).hasMatch()) << key.size();
    EXPECT_TRUE(kUuidV4.match(nodeId).hasMatch()) << nodeId.toStdString();
    EXPECT_EQ(dataEntries(), QStringList{u"orvane.db"_s});

    // This container knows nothing of the first one, so the marker can be read again only with the
    // key kept in the secure store.
    auto container = makeContainer();
    auto database = syncWait(container->readFuture(testDatabaseProvider));
    const SqlRows rows = syncWait(database->crdt().connection().query(u"SELECT v FROM marker"_s));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().valueAt(0).toString(), u"kept"_s);
    syncWait(database->close());
    EXPECT_EQ(m_store->values().value(KeyManager::keyEntry()), key);
    EXPECT_EQ(m_store->values().value(nodeIdEntry()), nodeId);
}

TEST_F(StoreOpenProviders, WithoutASecureStoreTheOpenFailsAndWritesNothing)
{
    m_store->setFailing(true);
    auto container = makeContainer();
    EXPECT_THROW(syncWait(container->readFuture(testDatabaseProvider)), SecureStoreException);
    // The key comes before the file: when it cannot be read or saved, no database may be left
    // behind that was made without a stored key.
    EXPECT_TRUE(dataEntries().isEmpty()) << dataEntries().join(u' ').toStdString();
    // A secure store that fails is not taken for an unreadable library, so the user is not asked
    // to give up notes whose key merely could not be fetched.
    EXPECT_FALSE(container->read(dbRecoveryPromptProvider));
}

TEST_F(StoreOpenProviders, AnUnreadableLibraryWaitsForTheRecoveryPrompt)
{
    // This build runs as the portable kind.
    ASSERT_EQ(detectInstallKind(), InstallKind::portable);
    // The secure store is still empty and the set was made with kForeignKey, so the open has no
    // key that fits it.
    makeCrashedSet(dbFile(), kForeignKey, u"packaged notes"_s);
    auto container = makeContainer();

    // Declared before the subscription and so destroyed after it, because the callback writes to
    // it by reference.
    std::optional<std::shared_ptr<OrvaneDatabase>> opened;
    using Value = AsyncValue<std::shared_ptr<OrvaneDatabase>>;
    // Watching starts the open without blocking on it. A syncWait here would not get its value,
    // since the open waits for the confirmReset that this test calls further down.
    auto subscription = container->watch(testDatabaseProvider, [&](const Value &value) {
        if (value.hasValue())
            opened = value.value();
    });
    ASSERT_TRUE(waitUntil([&] { return container->read(dbRecoveryPromptProvider); }));
    // The user has not answered: nothing moved, nothing opened.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(QFile::exists(dbFile()));
    EXPECT_FALSE(QFile::exists(dataFile(u"orvane.db.msix-parked"_s)));

    container->notifier(dbRecoveryPromptProvider).confirmReset();
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_FALSE(container->read(dbRecoveryPromptProvider));
    syncWait((*opened)->close());
    // The old library is set aside, not deleted, and still opens with its own key. Its marker was
    // committed to the "-wal" file, which a move of the main file alone would have left behind.
    EXPECT_EQ(readMarker(dataFile(u"orvane.db.msix-parked"_s), kForeignKey), u"packaged notes"_s);
}

// Adds one to the counter when the ask is answered. The task is taken by value and so lives in
// this coroutine's frame; the counter is reached by pointer and must outlive the wait. A QCoro
// task starts at the call, so the wait is already under way when this returns.
QCoro::Task<void> countAnswer(QCoro::Task<void> asking, int *answered)
{
    co_await asking;
    ++*answered;
}

TEST(StoreOpenRecoveryPrompt, AsksShareOneAnswerUntilConfirmed)
{
    ProviderContainer container;
    auto &prompt = container.notifier(dbRecoveryPromptProvider);
    EXPECT_FALSE(container.read(dbRecoveryPromptProvider));

    int answered = 0;
    // The lambda is no coroutine itself but hands over to countAnswer, so no suspended frame
    // depends on the lambda's captures.
    auto wait = [&answered](QCoro::Task<void> asking) { return countAnswer(std::move(asking), &answered); };
    auto first = wait(prompt.ask());
    auto second = wait(prompt.ask());
    EXPECT_TRUE(container.read(dbRecoveryPromptProvider));
    QCoreApplication::processEvents();
    EXPECT_EQ(answered, 0);

    prompt.confirmReset();
    // No events are processed between the confirmation and this check: both waiters have to be
    // resumed inside confirmReset itself.
    EXPECT_EQ(answered, 2);
    EXPECT_FALSE(container.read(dbRecoveryPromptProvider));

    // A later ask waits for a new answer.
    auto third = wait(prompt.ask());
    EXPECT_TRUE(container.read(dbRecoveryPromptProvider));
    EXPECT_EQ(answered, 2);
    prompt.confirmReset();
    EXPECT_EQ(answered, 3);
    prompt.confirmReset(); // nothing pending: harmless
}

TEST(StoreOpenInstallKind, ReadsTheExecutablePath)
{
    // A path without a WindowsApps folder is portable. Below that folder the start of the package
    // name decides: the bare identity gives msix, and another name, or none at all as in the last
    // row, gives msixStore. Upper and lower case make no difference, neither in the folder nor in
    // the identity.
    const std::pair<QString, InstallKind> rows[] = {
        {u"C:\\Program Files\\WindowsApps\\Com.Quarnby.Orvane_1.4.0.0_x64__abc\\orvane.exe"_s, InstallKind::msix},
        {u"c:\\program files\\windowsapps\\12345Quarnby.Orvane_1.4.0.0_x64__abc\\orvane.exe"_s,
         InstallKind::msixStore},
        {u"C:\\Users\\ana\\Downloads\\Orvane\\orvane.exe"_s, InstallKind::portable},
        {u"/opt/orvane/bin/orvane"_s, InstallKind::portable},
        {u"C:\\WindowsApps\\com.quarnby.orvane_"_s, InstallKind::msix},
        {u"C:\\WindowsApps\\"_s, InstallKind::msixStore},
    };
    for (const auto &[path, kind] : rows)
        EXPECT_EQ(installKindForExecutable(path), kind) << path.toStdString();
}

TEST(StoreOpenSyncAccount, IsTheStoredAccountIdentity)
{
    InMemoryPreferences preferences;
    EXPECT_FALSE(SyncStore::hasAccount(preferences));
    // This one preference is all that changes between the two answers.
    preferences.setString(u"orvane_sync_account"_s, u"acct-1"_s);
    EXPECT_TRUE(SyncStore::hasAccount(preferences));
}

class StoreOpenKeptAudio : public StoreDirTest
{
};

TEST_F(StoreOpenKeptAudio, FindsTheRecordingByItsNameInTheAudioFolder)
{
    // QFile does not create missing folders, so the open below depends on this.
    ASSERT_TRUE(QDir().mkpath(audioDir()));
    const QString kept = audioDir() + u"/note-1.m4a"_s;
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // A path from another machine is looked up by its last part, with either kind of separator:
    // both foreign paths ending in note-1.m4a lead to the kept file. A name with no file gives
    // none, and so does a path with no name at its end.
    const std::pair<QString, std::optional<QString>> rows[] = {
        {kept, kept},
        {u"C:\\Users\\ana\\AppData\\Local\\Orvane\\audio\\note-1.m4a"_s, kept},
        {u"/home/old/.local/share/orvane/audio/note-1.m4a"_s, kept},
        {u"/home/old/audio/note-2.m4a"_s, std::nullopt},
        {audioDir() + u"/missing.m4a"_s, std::nullopt},
        {u"C:\\audio\\"_s, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto &[stored, expected] : rows)
        EXPECT_EQ(syncWait(resolveKeptAudioPath(stored)), expected) << stored.toStdString();
}

class ReviewFixKeptAudio : public StoreDirTest
{
};

TEST_F(ReviewFixKeptAudio, OnlyFilesInsideTheAudioFoldersAreFound)
{
    // Makes an empty file along with its missing parent folders. ASSERT_TRUE returns without a
    // value, so it needs a lambda that yields void.
    const auto put = [](const QString &file) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    };
    const QString kept = audioDir() + u"/note-1.m4a"_s;
    const QString restored = audioCacheDir() + u"/b7f1.m4a"_s;
    const QString secret = path(u"home/.ssh/id_ed25519"_s);
    put(kept);
    put(restored);
    put(secret);
    // A link in the audio folder that leads out of it.
    ASSERT_TRUE(QFile::link(secret, audioDir() + u"/linked.m4a"_s));
    // The audio folder reached through a link of its own stays inside.
    ASSERT_TRUE(QFile::link(audioDir(), path(u"audio-link"_s)));

    // Existence is not enough: with links and ".." followed, the path has to end in the audio
    // folder or the audio cache folder. So linked.m4a is refused both by its full path and when
    // found by name, while "audio/../audio/note-1.m4a" is accepted. An accepted path comes back as
    // it was stored, not in its resolved form.
    const std::pair<QString, std::optional<QString>> rows[] = {
        {secret, std::nullopt},
        {u"/etc/passwd"_s, std::nullopt},
        {audioDir() + u"/../../home/.ssh/id_ed25519"_s, std::nullopt},
        {audioDir() + u"/linked.m4a"_s, std::nullopt},
        {u"C:\\elsewhere\\linked.m4a"_s, std::nullopt},
        {appDataDir() + u"/orvane.db"_s, std::nullopt},
        {restored, restored},
        {path(u"audio-link/note-1.m4a"_s), path(u"audio-link/note-1.m4a"_s)},
        {audioDir() + u"/../audio/note-1.m4a"_s, audioDir() + u"/../audio/note-1.m4a"_s},
    };
    // Makes the database file exist before the loop, so that its refusal comes from where it lies
    // and not from a missing file.
    put(appDataDir() + u"/orvane.db"_s);
    for (const auto &[stored, expected] : rows)
        EXPECT_EQ(syncWait(resolveKeptAudioPath(stored)), expected) << stored.toStdString();
}

} // namespace
