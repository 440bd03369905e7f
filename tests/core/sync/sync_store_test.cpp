/*
 * Checks how SyncStore keeps a device's sync progress in Preferences: five watermark keys, next to
 * an account identity and an epoch. The adoption tests cover which account or epoch changes wipe
 * the watermarks and how the identity is derived from an address. The watermark tests write
 * through the typed setters and read back through the getters, or plant raw values under the same
 * keys to see how the getters react. Preferences are held in memory and built afresh, so nothing
 * carries over from one test to the next.
 */
#include "core/sync/sync_store.h"

#include "crdt/hlc.h"
#include "crdt/crdt_exceptions.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/qt_printers.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <memory>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;

namespace {

// watermarkCount and the literal 5 in the adoption test both depend on this list, so a new
// watermark key has to be added here, in fillWatermarks and in that expectation. The account keys
// are left out because they survive a clear.
const QStringList kWatermarkKeys{SyncStore::cursorKey(), SyncStore::pushCursorKey(), SyncStore::pushedHlcKey(),
                                 SyncStore::firstDoneKey(), SyncStore::firstLocalKey()};

// Every watermark key holding a value.
void fillWatermarks(Preferences &preferences)
{
    // SyncStore takes a shared_ptr, but the caller owns the object; the empty deleter lends it
    // without deleting it.
    SyncStore store(std::shared_ptr<Preferences>(&preferences, [](Preferences *) {}));
    store.setLastPulledCursor(12);
    store.setLastPushCursor(9);
    store.setLastPushedHlc(Hlc(1741944413589793, 3, u"node-a"_s));
    store.setFirstSyncLocalIds({u"nb-1"_s});
    // Written directly, since completeFirstSync() would also drop the first-sync ids and leave
    // four keys instead of five.
    preferences.setBool(SyncStore::firstDoneKey(), true);
}

int watermarkCount(const Preferences &preferences)
{
    int count = 0;
    for (const QString &key : kWatermarkKeys)
        count += preferences.containsKey(key) ? 1 : 0;
    return count;
}

} // namespace

TEST(SyncStoreAdoption, AdoptingClearsWatermarksOnlyForAnotherAccountOrANewEpoch)
{
    struct Case {
        const char *name;
        // What is stored before: the account's address (none: no identity) and epoch (none: none).
        std::optional<QString> storedEmail;
        std::optional<QString> storedEpoch;
        QString email;
        QString epoch;
        bool watermarksKept;
    };
    // In the first case both spellings normalise to the same identity and the epoch is unchanged,
    // so all five values stay. A missing stored epoch does not count as a change, while an empty
    // new epoch does differ from a stored "e1" and clears.
    const Case cases[] = {
        {"same account, same epoch, other spelling", u" A@B.CO "_s, u"e1"_s, u"a@b.co"_s, u"e1"_s, true},
        {"same account, new epoch", u"a@b.co"_s, u"e1"_s, u"a@b.co"_s, u"e2"_s, false},
        {"same account, no epoch stored", u"a@b.co"_s, std::nullopt, u"a@b.co"_s, u"e2"_s, true},
        {"same account, empty epoch now", u"a@b.co"_s, u"e1"_s, u"a@b.co"_s, QString(), false},
        {"another account", u"a@b.co"_s, u"e1"_s, u"c@d.co"_s, u"e1"_s, false},
        {"first account on the device", std::nullopt, std::nullopt, u"c@d.co"_s, u"e1"_s, false},
    };
    for (const Case &c : cases) {
        InMemoryPreferences preferences;
        // None leaves the key absent, which is how a device without an account or epoch looks.
        if (c.storedEmail)
            preferences.setString(SyncStore::accountKey(), SyncStore::accountIdentity(*c.storedEmail));
        if (c.storedEpoch)
            preferences.setString(SyncStore::accountEpochKey(), *c.storedEpoch);
        // Filled before adopting, so that a count of 0 proves a wipe and not a store that was
        // empty all along.
        fillWatermarks(preferences);

        SyncStore::adoptAccount(preferences, c.email, c.epoch);
        EXPECT_EQ(watermarkCount(preferences), c.watermarksKept ? 5 : 0) << c.name;
        // The new identity and epoch are stored whether or not the watermarks were kept.
        EXPECT_EQ(preferences.getString(SyncStore::accountKey()), SyncStore::accountIdentity(c.email)) << c.name;
        EXPECT_EQ(preferences.getString(SyncStore::accountEpochKey()), c.epoch) << c.name;
        EXPECT_TRUE(SyncStore::hasAccount(preferences)) << c.name;
    }
}

TEST(SyncStoreAdoption, TheIdentityIsTheDigestOfTheNormalisedAddress)
{
    const QString identity = SyncStore::accountIdentity(u"  Some.One@Example.COM\t"_s);
    EXPECT_EQ(identity, QString::fromLatin1(
                            QCryptographicHash::hash("some.one@example.com", QCryptographicHash::Sha256).toBase64()));
    // SHA-256 gives 32 bytes: Base64 turns the first 30 into 40 characters and the last 2 into
    // three characters and one '=', 44 in all.
    EXPECT_EQ(identity.size(), 44);
    EXPECT_TRUE(identity.endsWith(u'='));
}

TEST(SyncStoreWatermarks, ValuesRoundTripAndClearingLeavesTheIdentity)
{
    auto preferences = std::make_shared<InMemoryPreferences>();
    SyncStore store(preferences);
    // With nothing stored the cursors read 0, while the clock stamp and the id list read as none.
    EXPECT_EQ(store.lastPulledCursor(), 0);
    EXPECT_EQ(store.lastPushCursor(), 0);
    EXPECT_EQ(store.lastPushedHlc(), std::nullopt);
    EXPECT_FALSE(store.firstSyncDone());
    EXPECT_EQ(store.firstSyncLocalIds(), std::nullopt);
    EXPECT_FALSE(SyncStore::hasAccount(*preferences));

    // Adoption has to come before the setters: the first account on a device clears the
    // watermarks, so adopting later would wipe them.
    SyncStore::adoptAccount(*preferences, u"a@b.co"_s, u"e1"_s);
    const Hlc pushed(1741944413589793, 0x2a, u"node-a"_s);
    store.setLastPulledCursor(41);
    store.setLastPushCursor(40);
    store.setLastPushedHlc(pushed);
    store.setFirstSyncLocalIds({u"nb-2"_s, u"nb-1"_s});
    EXPECT_EQ(store.lastPulledCursor(), 41);
    EXPECT_EQ(store.lastPushCursor(), 40);
    EXPECT_EQ(store.lastPushedHlc(), pushed);
    // The ids are stored as a JSON array in the order given, not sorted.
    EXPECT_EQ(preferences->getString(SyncStore::firstLocalKey()), u"[\"nb-2\",\"nb-1\"]"_s);
    EXPECT_EQ(store.firstSyncLocalIds(), (QStringList{u"nb-2"_s, u"nb-1"_s}));

    store.completeFirstSync();
    EXPECT_TRUE(store.firstSyncDone());
    EXPECT_FALSE(preferences->containsKey(SyncStore::firstLocalKey()));

    // The clear goes through the preferences, not through `store`, yet its getters return the
    // defaults at once, so they must not answer from an older copy.
    SyncStore::clearWatermarks(*preferences);
    EXPECT_EQ(watermarkCount(*preferences), 0);
    EXPECT_EQ(store.lastPulledCursor(), 0);
    EXPECT_EQ(store.lastPushedHlc(), std::nullopt);
    EXPECT_FALSE(store.firstSyncDone());
    EXPECT_TRUE(SyncStore::hasAccount(*preferences));
    EXPECT_EQ(preferences->getString(SyncStore::accountEpochKey()), u"e1"_s);
}

TEST(SyncStoreWatermarks, StoredValuesOfTheWrongKindAreErrorsNotDefaults)
{
    auto preferences = std::make_shared<InMemoryPreferences>();
    SyncStore store(preferences);
    // The digits would convert, but the stored type is wrong. A fallback to 0 would look like a
    // device that has never pulled.
    preferences->setString(SyncStore::cursorKey(), u"12"_s);
    EXPECT_THROW(store.lastPulledCursor(), SyncStoreException);
    preferences->setDouble(SyncStore::pushCursorKey(), 1.5);
    EXPECT_THROW(store.lastPushCursor(), SyncStoreException);
    preferences->setInt(SyncStore::firstDoneKey(), 1);
    EXPECT_THROW(store.firstSyncDone(), SyncStoreException);
    // A string is the right type here, so the failure comes from parsing the stamp and has its own
    // exception.
    preferences->setString(SyncStore::pushedHlcKey(), u"yesterday"_s);
    EXPECT_THROW(store.lastPushedHlc(), HlcFormatException);
    // Three ways to fail: JSON that is not an array, an array with an element that is not a
    // string, and text that is not JSON.
    for (const QString &text : {u"{\"a\":1}"_s, u"[\"nb\",2]"_s, u"not json"_s}) {
        preferences->setString(SyncStore::firstLocalKey(), text);
        EXPECT_THROW(store.firstSyncLocalIds(), SyncStoreException) << text.toStdString();
    }
}
