/*
 * Checks the path of a changeset through JSON, gzip and sealing, and what these layers refuse. The
 * codec tests compare encoded bytes and decoded rows with sample(), whose rows, clock and table
 * order are the shared reference. The sealing tests go through the SyncService helpers, which turn
 * a changeset into Base64 text under a key and open it again. Opening a page reports a failure as
 * a value beside the changesets decoded so far, while opening a snapshot throws. Damaged inputs
 * are built layer by layer, so that a case can pass the outer layers and fail at an inner one.
 */
#include "core/sync/changeset_codec.h"

#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/sync/gzip.h"
#include "core/sync/sync_service.h"
#include "crdt/crdt_exceptions.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The microsecond count and the counter 0x2A appear in the encoded text as 09:26:53.589793Z and
// 002A, so a change here must be carried into the expected JSON.
const Hlc kClock(1741944413589793, 0x2A, u"node-b"_s);
// Has the form of a clock but sits in a column that stays text, so decoding must not turn it into
// an Hlc.
const QString kModified = u"2025-03-14T09:26:54.000001Z-0000-node-a"_s;

QByteArray gz(const QByteArray &json)
{
    return gzipCompress(json);
}

// A notes row as the store gives it, clock as a value (as a merge-ready changeset holds it).
SqlRow noteRow(const QString &id)
{
    SqlRow row;
    // The order of these calls is the column order of the expected JSON; moving one breaks the
    // encoding test.
    row.set(u"id"_s, id);
    row.set(u"title"_s, u"Caf\u00e9 \"plans\""_s);
    // A whole number held as a double. It is written as 1000.0, and the fraction is what tells it
    // from an integer such as created_at when it is read back.
    row.set(u"position"_s, 1000.0);
    row.set(u"created_at"_s, qint64(5));
    // An invalid QVariant is written as null and must come back invalid.
    row.set(u"summary"_s, QVariant());
    row.set(u"is_deleted"_s, qint64(0));
    row.set(u"hlc"_s, QVariant::fromValue(kClock));
    row.set(u"node_id"_s, u"node-b"_s);
    row.set(u"modified"_s, kModified);
    return row;
}

CrdtChangeset sample()
{
    CrdtChangeset changeset;
    // notes goes in before notebooks although it sorts after it, so a codec that ordered tables by
    // name would fail the order checks.
    changeset.insert(u"notes"_s, {noteRow(u"n1"_s), noteRow(u"n2"_s)});
    // A table without rows must survive the trip as an empty list rather than vanish.
    changeset.insert(u"notebooks"_s, {});
    return changeset;
}

QByteArray key(char fill)
{
    // Different letters give different keys of the right length, which is how the tests get a text
    // sealed under a foreign key.
    return QByteArray(SyncCrypto::kKeyBytes, fill);
}

// Runs `call` and returns the text of what it throws; fails the test when it throws nothing.
QString thrownText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    // Non-fatal, so the caller goes on with an empty text; a comparison with an expected message
    // then fails as well.
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

} // namespace

TEST(ChangesetCodec, EncodesVersionedJsonInTableAndColumnOrderAsGzip)
{
    const QByteArray bytes = ChangesetCodec::encode(sample());

    // A gzip member (magic, deflate), not raw deflate or zlib.
    ASSERT_GE(bytes.size(), 18);
    // The size check above comes first because at() needs the index to exist. 18 bytes is the
    // least a gzip member can have: a 10-byte header and an 8-byte trailer.
    EXPECT_EQ(quint8(bytes.at(0)), 0x1f);
    EXPECT_EQ(quint8(bytes.at(1)), 0x8b);
    EXPECT_EQ(quint8(bytes.at(2)), 0x08);
    const QString row = uR"({"id":"%1","title":"Café \"plans\"","position":1000.0,"created_at":5,"summary":null,)"
                        uR"("is_deleted":0,"hlc":"2025-03-14T09:26:53.589793Z-002A-node-b","node_id":"node-b",)"
                        uR"("modified":"2025-03-14T09:26:54.000001Z-0000-node-a"})"_s;
    const QString expected = uR"({"v":1,"tables":{"notes":[)"_s + row.arg(u"n1"_s) + u','
                             + row.arg(u"n2"_s) + uR"(],"notebooks":[]}})"_s;
    EXPECT_EQ(QString::fromUtf8(gzipDecompress(bytes)), expected);
    // Both codecs must give the same bytes, compared while still compressed, so this also needs
    // gzipCompress to give equal output for equal input.
    EXPECT_EQ(SnapshotCodec::encode(sample()), bytes);
}

TEST(ChangesetCodec, EmptyChangesetTravelsAsVersionOneWithNoTables)
{
    const QByteArray bytes = ChangesetCodec::encode(CrdtChangeset());
    EXPECT_EQ(gzipDecompress(bytes), QByteArray(R"({"v":1,"tables":{}})"));
    EXPECT_TRUE(ChangesetCodec::decode(bytes).tables().empty());
    EXPECT_TRUE(SnapshotCodec::decode(bytes).tables().empty());
}

TEST(ChangesetCodec, DecodesRowClocksAndKeepsIntegersApartFromRealNumbers)
{
    const CrdtChangeset decoded = ChangesetCodec::decode(ChangesetCodec::encode(sample()));
    ASSERT_EQ(decoded.tableNames(), (QStringList{u"notes"_s, u"notebooks"_s}));
    const SqlRow row = decoded.records(u"notes"_s).front();
    EXPECT_EQ(row, noteRow(u"n1"_s));
    // The metatype is checked apart from the value, because the clock has to arrive as an Hlc and
    // not as its text.
    EXPECT_EQ(row.value(u"hlc"_s).metaType(), QMetaType::fromType<Hlc>());
    EXPECT_EQ(row.value(u"modified"_s).typeId(), QMetaType::QString);
    EXPECT_EQ(row.value(u"position"_s).typeId(), QMetaType::Double);
    EXPECT_EQ(row.value(u"created_at"_s).typeId(), QMetaType::LongLong);
    EXPECT_FALSE(row.value(u"summary"_s).isValid());
    EXPECT_EQ(decoded, SnapshotCodec::decode(SnapshotCodec::encode(sample())));
}

TEST(ChangesetCodec, ReadsTheLegacyDocumentWithoutAVersionAsTheTables)
{
    // With no "v" key the top-level object is itself the map of tables. The clock here has three
    // fractional digits instead of six and must parse too.
    const CrdtChangeset decoded = ChangesetCodec::decode(
        gz(R"({"notebooks":[{"id":"nb","name":"Home","hlc":"2025-03-14T09:26:53.589Z-0001-node-c"}]})"));
    ASSERT_EQ(decoded.tableNames(), QStringList{u"notebooks"_s});
    const SqlRow row = decoded.records(u"notebooks"_s).front();
    EXPECT_EQ(row.value(u"name"_s).toString(), u"Home"_s);
    EXPECT_EQ(row.value(u"hlc"_s).value<Hlc>(), Hlc::parse(u"2025-03-14T09:26:53.589Z-0001-node-c"_s));
}

TEST(ChangesetCodec, RefusesDocumentsItCannotRead)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        // Expected text of the error; empty: any error of the expected kind.
        QString text;
    };
    const QByteArray whole = gz(R"({"v":1,"tables":{}})");
    // The version has to be the number 1: the text "1" is refused although its message prints as
    // (1), just as the number would. The truncated case drops the last four bytes, half of the
    // gzip trailer, so the compressed data itself is whole.
    const Case cases[] = {
        {"version 2", gz(R"({"v":2,"tables":{}})"), u"UnsupportedChangesetVersion(2)"_s},
        {"version as text", gz(R"({"v":"1","tables":{}})"), u"UnsupportedChangesetVersion(1)"_s},
        {"version null", gz(R"({"v":null,"tables":{}})"), u"UnsupportedChangesetVersion(null)"_s},
        {"a list at the top", gz("[1,2]"), {}},
        {"tables not an object", gz(R"({"v":1,"tables":[]})"), {}},
        {"a row that is not an object", gz(R"({"v":1,"tables":{"notes":[3]}})"), {}},
        {"an unreadable clock", gz(R"({"v":1,"tables":{"notes":[{"hlc":"yesterday"}]}})"), {}},
        {"bad UTF-8", gz("{\"v\":1,\"tables\":{\"n\xff\":[]}}"), {}},
        {"not JSON", gz("{\"v\":1,"), {}},
        {"plain JSON, not gzip", QByteArray(R"({"v":1,"tables":{}})"), {}},
        {"truncated gzip", whole.left(whole.size() - 4), {}},
        {"gzip followed by other bytes", whole + "x", {}},
        {"no bytes", QByteArray(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = thrownText([&] { ChangesetCodec::decode(c.bytes); });
        EXPECT_FALSE(text.isEmpty());
        if (!c.text.isEmpty()) {
            EXPECT_EQ(text, c.text);
        }
    }
    try {
        ChangesetCodec::decode(gz(R"({"v":2,"tables":{}})"));
    } catch (const UnsupportedChangesetVersion &error) {
        // The exception carries the version as a JSON value, so a caller can tell the number 2
        // from the text "2", which the message can't show.
        EXPECT_EQ(error.v(), Json(2));
    }
}

TEST(SnapshotCodec, ReadsOnlyVersionOneDocuments)
{
    struct Case {
        const char *name;
        QByteArray json;
        QString text;
    };
    // A snapshot has no legacy form: the same bare map of tables that ChangesetCodec reads is
    // refused here for its lack of a version.
    const Case cases[] = {
        {"no version", R"({"tables":{}})", u"UnsupportedSnapshotVersion(null)"_s},
        {"legacy form", R"({"notes":[]})", u"UnsupportedSnapshotVersion(null)"_s},
        {"version 2", R"({"v":2,"tables":{}})", u"UnsupportedSnapshotVersion(2)"_s},
        {"version as text", R"({"v":"1","tables":{}})", u"UnsupportedSnapshotVersion(1)"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownText([&] { SnapshotCodec::decode(gz(c.json)); }), c.text);
    }
    try {
        SnapshotCodec::decode(gz(R"({"tables":{}})"));
        ADD_FAILURE() << "a snapshot without a version was read";
    } catch (const UnsupportedSnapshotVersion &error) {
        // A missing version gives an empty optional. The message says null in that case, so only
        // this check shows that no value was there.
        EXPECT_FALSE(error.v().has_value());
    }
    const CrdtChangeset read = SnapshotCodec::decode(gz(R"({"v":1,"tables":{"notes":[]}})"));
    EXPECT_EQ(read.tableNames(), QStringList{u"notes"_s});
}

TEST(ChangesetCodecSealing, SealingTwiceGivesTwoTextsThatOpenToTheSameChangeset)
{
    const QString first = syncWait(SyncService::_sealChangesetOffMain(key('k'), sample()));
    const QString second = syncWait(SyncService::_sealChangesetOffMain(key('k'), sample()));
    // Equal key and content must still give different texts, so sealed texts can't be compared to
    // find equal changesets.
    EXPECT_NE(first, second);

    const SyncService::PageOpening page = syncWait(SyncService::_openPageOffMain(key('k'), {first, second}));
    EXPECT_FALSE(page.error.has_value());
    // Stops the test before at(0) and at(1) would read past the end.
    ASSERT_EQ(page.decoded.size(), 2);
    EXPECT_EQ(page.decoded.at(0), page.decoded.at(1));
    EXPECT_EQ(page.decoded.at(0).records(u"notes"_s).front(), noteRow(u"n1"_s));

    const QString snapshot = syncWait(SyncService::_sealSnapshotOffMain(key('k'), sample()));
    EXPECT_EQ(syncWait(SyncService::_openSnapshotOffMain(key('k'), snapshot)), page.decoded.at(0));
}

TEST(ChangesetCodecSealing, OpeningAPageStopsAtTheFirstTextThatFails)
{
    CrdtChangeset other;
    // Differs from sample() in its tables, so the names checked below show which text was opened.
    other.insert(u"notebooks"_s, {});
    const QString good = SyncService::_sealChangeset(key('k'), sample());
    const QString foreign = SyncService::_sealChangeset(key('x'), sample());
    const QString third = SyncService::_sealChangeset(key('k'), other);

    // The third text would open under 'k'. Its absence from the result shows that opening ends at
    // the failure instead of skipping over it.
    const SyncService::PageOpening page = syncWait(SyncService::_openPageOffMain(key('k'), {good, foreign, third}));
    ASSERT_EQ(page.decoded.size(), 1);
    EXPECT_EQ(page.decoded.front().tableNames(), (QStringList{u"notes"_s, u"notebooks"_s}));
    ASSERT_TRUE(page.error.has_value());
    EXPECT_FALSE(page.error->isEmpty());
}

TEST(ChangesetCodecSealing, EachKindOfDamageBecomesThePageError)
{
    const auto sealBytes = [](const QByteArray &bytes) {
        // Seals arbitrary bytes correctly, so that opening passes authentication and the failure
        // comes from the gzip or version step behind it.
        return QString::fromLatin1(SyncCrypto::seal(key('k'), bytes).toBase64());
    };
    const QString good = SyncService::_sealChangeset(key('k'), sample());
    struct Case {
        const char *name;
        QString text;
        QString error;
    };
    // "AAAA" is valid Base64 for three bytes. The altered byte swaps character 20, which holds the
    // top six bits of byte 15, for another Base64 letter, so the text still decodes but its
    // content has changed.
    const Case cases[] = {
        {"not Base64", u"%%%not base64%%%"_s, u"A sealed text is not Base64"_s},
        {"shorter than a box", u"AAAA"_s, {}},
        {"an altered byte", QString(good).replace(20, 1, good.at(20) == u'A' ? u'B' : u'A'), {}},
        {"version 2", sealBytes(gz(R"({"v":2,"tables":{}})")), u"UnsupportedChangesetVersion(2)"_s},
        {"no gzip", sealBytes(R"({"v":1,"tables":{}})"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The good text in front must be kept and the one behind must not be opened, hence exactly
        // one decoded changeset.
        const SyncService::PageOpening page = SyncService::_openPage(key('k'), {good, c.text, good});
        EXPECT_EQ(page.decoded.size(), 1);
        ASSERT_TRUE(page.error.has_value());
        if (c.error.isEmpty()) {
            EXPECT_FALSE(page.error->isEmpty());
        } else {
            EXPECT_EQ(*page.error, c.error);
        }
    }
}

TEST(ChangesetCodecSealing, ASnapshotThatDoesNotOpenIsThrown)
{
    const QString foreign = SyncService::_sealSnapshotStatic(key('x'), sample());
    // Unlike a page, a snapshot has no partial result to keep, so the failure reaches the caller
    // through syncWait with its type intact.
    EXPECT_THROW(syncWait(SyncService::_openSnapshotOffMain(key('k'), foreign)), CryptoAuthenticationException);
    // Sealed under the right key and properly zipped, so it is the missing version that is
    // refused.
    const QString legacy = QString::fromLatin1(SyncCrypto::seal(key('k'), gz(R"({"notes":[]})")).toBase64());
    EXPECT_THROW(syncWait(SyncService::_openSnapshotOffMain(key('k'), legacy)), UnsupportedSnapshotVersion);
}
