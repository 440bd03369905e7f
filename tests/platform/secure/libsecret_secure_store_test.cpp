#include "platform/secure/libsecret_secure_store.h"

#include "support/private_keyring.h"
#include "support/sync_wait.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

// These tests never touch the keyring of the session they run in (see support/private_keyring.h).

namespace {

void runKeyringChecks()
{
    KeyringDaemon daemon;
    ASSERT_TRUE(daemon.waitUntilReady()) << daemon.output().toStdString();

    LibsecretSecureStore store;
    const QString key = QStringLiteral("orvane_db_key_v1");
    const QString secret =
        QStringLiteral("s3cret “ü” 🔑 ") + QString::number(QRandomGenerator::global()->generate());

    EXPECT_EQ(syncWait(store.read(key)), std::nullopt);
    syncWait(store.write(key, secret));
    EXPECT_EQ(syncWait(store.read(key)), secret);

    // A second write replaces the entry rather than adding another one.
    syncWait(store.write(key, QStringLiteral("second")));
    EXPECT_EQ(syncWait(store.read(key)), QStringLiteral("second"));

    // A stored empty text is an entry, not an absence (the node id relies on this).
    const QString nodeKey = QStringLiteral("orvane_node_id");
    syncWait(store.write(nodeKey, QString()));
    EXPECT_EQ(syncWait(store.read(nodeKey)), QString());

    // Calls run in the order they were made, even when the caller does not wait in between.
    auto pendingWrite = store.write(nodeKey, QStringLiteral("ordered"));
    auto pendingRead = store.read(nodeKey);
    syncWait(std::move(pendingWrite));
    EXPECT_EQ(syncWait(std::move(pendingRead)), QStringLiteral("ordered"));

    // The entries live in the keyring, not in the store object.
    LibsecretSecureStore other;
    EXPECT_EQ(syncWait(other.read(key)), QStringLiteral("second"));

    syncWait(store.remove(key));
    EXPECT_EQ(syncWait(store.read(key)), std::nullopt);
    EXPECT_NO_THROW(syncWait(store.remove(key)));
    EXPECT_EQ(syncWait(store.read(nodeKey)), QStringLiteral("ordered"));
}

void runNoServiceChecks()
{
    LibsecretSecureStore store;
    const QString key = QStringLiteral("orvane_sync_session");
    const QString secret = QStringLiteral("refresh-token-7f3a9c");

    auto expectClearError = [&]<typename T>(QCoro::Task<T> task, const char *what) {
        SCOPED_TRACE(what);
        try {
            syncWait(std::move(task));
            ADD_FAILURE() << "no exception";
        } catch (const SecureStoreException &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("no system keyring (Secret Service) is reachable")))
                << e.what();
            EXPECT_TRUE(e.message().contains(key)) << e.what();
            EXPECT_FALSE(e.message().contains(secret)) << e.what();
        }
    };
    expectClearError(store.write(key, secret), "write");
    expectClearError(store.read(key), "read");
    expectClearError(store.remove(key), "remove");
}

} // namespace

TEST(SecureStoreLibsecret, StoresReadsAndDeletesInAPrivateKeyring)
{
    if (isSecureChild("keyring")) {
        runKeyringChecks();
        return;
    }
    runInPrivateKeyringSession("keyring");
}

TEST(SecureStoreLibsecret, WithoutASecretServiceEveryCallFailsWithAClearError)
{
    if (isSecureChild("no-service")) {
        runNoServiceChecks();
        return;
    }
    runWithoutSecretService("no-service");
}
