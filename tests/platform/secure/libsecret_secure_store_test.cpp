#include "platform/secure/libsecret_secure_store.h"

#include "core/data/key_manager.h"
#include "support/private_keyring.h"
#include "support/sync_wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QRandomGenerator>

#include <functional>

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

QDBusMessage callSecretService(const QString &method, const QList<QVariant> &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"),
                                                       QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// The entries of the app's schema under `key`, locked ones counted apart, as the service sees them.
std::pair<int, int> unlockedAndLockedEntries(const QString &key)
{
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QDBusMessage reply = callSecretService(
        QStringLiteral("SearchItems"),
        {QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("xdg:schema"), QStringLiteral("app.orvane.Secret")},
                                                    {QStringLiteral("key"), key}})});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {-1, -1};
    const auto count = [](const QVariant &paths) {
        return int(qdbus_cast<QList<QDBusObjectPath>>(paths.value<QDBusArgument>()).size());
    };
    return {count(reply.arguments().at(0)), count(reply.arguments().at(1))};
}

void runLockedKeyringChecks()
{
    KeyringDaemon daemon;
    ASSERT_TRUE(daemon.waitUntilReady()) << daemon.output().toStdString();
    LibsecretSecureStore store;
    syncWait(store.write(KeyManager::keyEntry(), QStringLiteral("the-library-key")));
    ASSERT_EQ(unlockedAndLockedEntries(KeyManager::keyEntry()), std::make_pair(1, 0));

    // Lock the default collection, as a session does when the screen locks; the unlock prompt
    // that the reads then raise cannot show without a display and is dismissed.
    const QDBusMessage alias = callSecretService(QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    ASSERT_EQ(alias.type(), QDBusMessage::ReplyMessage) << alias.errorMessage().toStdString();
    const auto collection = alias.arguments().constFirst().value<QDBusObjectPath>();
    const QDBusMessage locked
        = callSecretService(QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath>{collection})});
    ASSERT_EQ(locked.type(), QDBusMessage::ReplyMessage) << locked.errorMessage().toStdString();
    ASSERT_EQ(unlockedAndLockedEntries(KeyManager::keyEntry()), std::make_pair(0, 1));

    const auto expectLocked = [](const std::function<void()> &call, const char *what) {
        SCOPED_TRACE(what);
        try {
            call();
            ADD_FAILURE() << "a locked entry read as absent or as deleted";
        } catch (const SecureStoreException &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("locked"))) << e.what();
            EXPECT_FALSE(e.message().contains(QStringLiteral("the-library-key"))) << e.what();
        }
    };
    expectLocked([&] { syncWait(store.read(KeyManager::keyEntry())); }, "read");
    expectLocked([&] { syncWait(KeyManager(std::make_shared<LibsecretSecureStore>()).getOrCreateKey()); },
                 "getOrCreateKey");
    expectLocked([&] { syncWait(store.remove(KeyManager::keyEntry())); }, "remove");
    // The stored key is untouched and no second key was made.
    EXPECT_EQ(unlockedAndLockedEntries(KeyManager::keyEntry()), std::make_pair(0, 1));

    // An entry that does not exist is still absent, locked keyring or not.
    EXPECT_EQ(syncWait(store.read(QStringLiteral("orvane_never_stored"))), std::nullopt);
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

TEST(ReviewFixKeyring, ALockedKeyringIsNotReadAsNoKey)
{
    if (isSecureChild("locked")) {
        runLockedKeyringChecks();
        return;
    }
    runInPrivateKeyringSession("locked");
}
