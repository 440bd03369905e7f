/*
 * Checks how the database key and the node id are made, stored and found again. The first tests
 * use in-memory stores to pin the rules for absent, empty and unwritable entries. The keyring
 * tests run in a child process and open a library through the app's own providers, once with a
 * real keyring and once without any. The rule behind them is that a library is opened only with a
 * key that the store has kept.
 */
#include "core/app/secure_store_provider.h"
#include "core/data/key_manager.h"
#include "core/data/store_providers.h"
#include "platform/secure/in_memory_secure_store.h"
#include "platform/secure/libsecret_secure_store.h"
#include "store_fixture.h"
#include "support/private_keyring.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// 64 lowercase hex digits, which is 32 bytes or 256 bits.
const QRegularExpression kHexKey(u"^[0-9a-f]{64}$"_s);
// A random UUID: the third group starts with the version 4, the fourth with one of the variant
// digits 8, 9, a or b.
const QRegularExpression kUuidV4(u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);

// Reads work; every write fails, as a keyring that refuses to store does.
class ReadOnlySecureStore : public InMemorySecureStore
{
public:
    using InMemorySecureStore::InMemorySecureStore;
    QCoro::Task<void> write(QString key, QString) override
    {
        throw SecureStoreException(u"Couldn’t store “%1” in the system keyring: refused"_s.arg(key));
        // Never reached, but it makes this function a coroutine, so the exception arrives when the
        // task is awaited and not at the call.
        co_return;
    }
};

TEST(KeyManager, MakesAndStoresAKeyWhenNoneOrAnEmptyOneIsStored)
{
    for (const std::optional<QString> &stored : {std::optional<QString>(), std::optional<QString>(QString())}) {
        SCOPED_TRACE(stored ? "stored empty" : "absent");
        auto store = std::make_shared<InMemorySecureStore>();
        if (stored)
            syncWait(store->write(KeyManager::keyEntry(), *stored));
        KeyManager manager(store);
        const QString key = syncWait(manager.getOrCreateKey());
        EXPECT_TRUE(kHexKey.match(key).hasMatch()) << key.size();
        // The returned key must be the stored one; a library encrypted with any other could not be
        // opened on the next start.
        EXPECT_EQ(store->values().value(KeyManager::keyEntry()), key);
        // The stored key is the one from now on.
        EXPECT_EQ(syncWait(manager.getOrCreateKey()), key);
    }
}

TEST(KeyManager, NewKeysAreRandom)
{
    QSet<QString> keys;
    // With 256 random bits a repeat among 16 keys is practically impossible, so a repeat means
    // that the keys are not random.
    for (int i = 0; i < 16; ++i)
        keys.insert(KeyManager::newKey());
    EXPECT_EQ(keys.size(), 16);
}

TEST(KeyManager, ANewKeyThatCannotBeStoredIsNotUsed)
{
    auto store = std::make_shared<ReadOnlySecureStore>();
    KeyManager manager(store);
    EXPECT_THROW(syncWait(manager.getOrCreateKey()), SecureStoreException);

    // The initial values go in through the constructor and not through write(), so the refusing
    // store can hold a key. Reading it needs no write, and an existing library stays usable.
    auto stored = std::make_shared<ReadOnlySecureStore>(QHash<QString, QString>{{KeyManager::keyEntry(), u"k1"_s}});
    EXPECT_EQ(syncWait(KeyManager(stored).getOrCreateKey()), u"k1"_s);
}

TEST(KeyManagerNodeId, IsMadeOnlyWhenAbsent)
{
    auto store = std::make_shared<InMemorySecureStore>();
    const QString made = syncWait(getOrCreateNodeId(store));
    EXPECT_TRUE(kUuidV4.match(made).hasMatch()) << made.toStdString();
    EXPECT_EQ(store->values().value(nodeIdEntry()), made);
    EXPECT_EQ(syncWait(getOrCreateNodeId(store)), made);

    // A stored empty text is returned as it is.
    auto empty = std::make_shared<InMemorySecureStore>(QHash<QString, QString>{{nodeIdEntry(), QString()}});
    // This differs from the key, where an empty entry counts as absent and is replaced.
    EXPECT_EQ(syncWait(getOrCreateNodeId(empty)), QString());
    EXPECT_EQ(empty->values().value(nodeIdEntry()), QString());
}

// Gives the opened database the shared_ptr type that the provider below declares, so the container
// and the test can hold it together.
QCoro::Task<std::shared_ptr<OrvaneDatabase>> openForTest(Ref &ref)
{
    auto opening = openNoteDatabase(ref);
    std::shared_ptr<OrvaneDatabase> database = co_await opening;
    co_return database;
}

const auto keyringDatabaseProvider =
    FutureProvider<std::shared_ptr<OrvaneDatabase>>(u"keyringDatabase"_s, &openForTest);

// In the child: the app's own providers over the real keyring, with the data folder in a
// temporary folder.
void runKeyringRoundTrip()
{
    KeyringDaemon daemon;
    // The providers contact the keyring on their first read, so the daemon has to answer before
    // then.
    ASSERT_TRUE(daemon.waitUntilReady()) << daemon.output().toStdString();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    AppFolders::setRootsForTesting(root.filePath(u"data"_s), root.filePath(u"support"_s), root.filePath(u"temp"_s));

    QString key;
    {
        // The scope ends the first run completely, so the second one cannot reuse a provider value
        // from memory.
        ProviderContainer container;
        auto database = syncWait(container.readFuture(keyringDatabaseProvider));
        key = syncWait(container.readFuture(dbKeyProvider));
        // The marker tells the reopened library from a new, empty one.
        syncWait(database->crdt().connection().execute(u"CREATE TABLE marker(v TEXT)"_s));
        syncWait(database->crdt().connection().execute(u"INSERT INTO marker VALUES ('kept')"_s));
        syncWait(database->close());
    }
    EXPECT_TRUE(kHexKey.match(key).hasMatch());
    // The key is in the keyring, not in a file next to the library.
    EXPECT_EQ(QDir(root.filePath(u"data"_s)).entryList(QDir::Files), QStringList{u"orvane.db"_s});

    // A new run with new store objects finds the same key and node id and opens the library.
    ProviderContainer container;
    auto database = syncWait(container.readFuture(keyringDatabaseProvider));
    EXPECT_EQ(syncWait(container.readFuture(dbKeyProvider)), key);
    const SqlRows rows = syncWait(database->crdt().connection().query(u"SELECT v FROM marker"_s));
    EXPECT_EQ(rows.size(), 1);
    syncWait(database->close());
    // A separate store object reads the keyring directly, past the providers, to show that the
    // values are really kept there.
    LibsecretSecureStore store;
    EXPECT_EQ(syncWait(store.read(KeyManager::keyEntry())), key);
    EXPECT_EQ(syncWait(store.read(nodeIdEntry())), syncWait(container.readFuture(nodeIdProvider)));
    AppFolders::resetRootsForTesting();
}

void runWithoutService()
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    AppFolders::setRootsForTesting(root.filePath(u"data"_s), root.filePath(u"support"_s), root.filePath(u"temp"_s));
    ProviderContainer container;
    try {
        syncWait(container.readFuture(keyringDatabaseProvider));
        ADD_FAILURE() << "the library opened without a key store";
    } catch (const SecureStoreException &e) {
        EXPECT_TRUE(e.message().contains(u"no system keyring (Secret Service) is reachable"_s)) << e.what();
    }
    // No key file, no database: nothing at all was written.
    EXPECT_FALSE(QFile::exists(root.filePath(u"data"_s)));
    EXPECT_FALSE(QFile::exists(root.filePath(u"support"_s)));
    AppFolders::resetRootsForTesting();
}

} // namespace

TEST(KeyManagerKeyring, TheKeyRoundTripsThroughGnomeKeyring)
{
    // The test body runs twice. The first process skips this branch and starts a child in a
    // private session; the child comes back here and does the real work. The name must be the same
    // in both calls.
    if (isSecureChild("key-round-trip")) {
        runKeyringRoundTrip();
        return;
    }
    runInPrivateKeyringSession("key-round-trip");
}

TEST(KeyManagerKeyring, WithoutASecretServiceTheLibraryDoesNotOpen)
{
    // The same two-step run, but the child's session has no Secret Service to reach.
    if (isSecureChild("key-no-service")) {
        runWithoutService();
        return;
    }
    runWithoutSecretService("key-no-service");
}
