/*
 * Checks the secure store that lives in memory: a write replaces the earlier value, an unknown key
 * reads as nullopt, and a store set to fail throws from each call.
 */
#include "platform/secure/in_memory_secure_store.h"

#include "support/sync_wait.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::syncWait;

TEST(SecureStoreInMemory, StoresReadsAndRemoves)
{
    InMemorySecureStore store;
    const QString key = QStringLiteral("orvane_node_id");
    EXPECT_EQ(syncWait(store.read(key)), std::nullopt);

    syncWait(store.write(key, QStringLiteral("first")));
    syncWait(store.write(key, QStringLiteral("second")));
    EXPECT_EQ(syncWait(store.read(key)), QStringLiteral("second"));

    // An empty value is an entry, not an absence.
    syncWait(store.write(key, QString()));
    EXPECT_EQ(syncWait(store.read(key)), QString());

    syncWait(store.remove(key));
    EXPECT_EQ(syncWait(store.read(key)), std::nullopt);
    // Removing a key that is already gone is no error.
    syncWait(store.remove(key));
}

TEST(SecureStoreInMemory, AFailingStoreThrowsAndChangesNothing)
{
    InMemorySecureStore store({{QStringLiteral("k"), QStringLiteral("v")}});
    // From here read, write and remove throw, until the flag is cleared.
    store.setFailing(true);
    EXPECT_THROW(syncWait(store.read(QStringLiteral("k"))), SecureStoreException);
    EXPECT_THROW(syncWait(store.write(QStringLiteral("k"), QStringLiteral("w"))), SecureStoreException);
    EXPECT_THROW(syncWait(store.remove(QStringLiteral("k"))), SecureStoreException);

    store.setFailing(false);
    // Still "v": the failed write did not store "w" and the failed remove deleted nothing.
    EXPECT_EQ(syncWait(store.read(QStringLiteral("k"))), QStringLiteral("v"));
}
