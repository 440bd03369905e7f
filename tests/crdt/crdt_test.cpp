/*
 * Checks how a Crdt judges an incoming changeset against its canonical clock, how a MergeError
 * describes the refused record, and how the canonical time moves when a dataset changes. The
 * fixture sets the wall clock to kNow and the canonical clock ten seconds behind it, so the
 * records sit at known distances from both. validateChangeset returns the clock that the records
 * lead to without keeping it, while onDatasetChanged moves the canonical time and tells listeners.
 */
#include "crdt/crdt.h"
#include "crdt/merge_error.h"
#include "test_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kSecond = 1'000'000;
const qint64 kNow = utcMicros(2025, 3, 14, 9, 26, 53, 589'793);
const QString kLocal = u"local-node"_s;

// The canonical time is installed from inside a subclass. An object made with the default
// constructor has none, which is the state UseBeforeInitialisationFails needs.
class TestCrdt : public Crdt
{
public:
    explicit TestCrdt(const Hlc &canonical) { setCanonicalTime(canonical); }
    TestCrdt() = default;
};

SqlRow record(const QString &id, const QVariant &hlc)
{
    return SqlRow{{u"id"_s, id}, {u"hlc"_s, hlc}, {u"modified"_s, u"m"_s}};
}

QVariant clock(qint64 micros, qint64 counter, const QString &node)
{
    return QVariant::fromValue(Hlc(micros, counter, node));
}

class CrdtValidate : public ::testing::Test
{
protected:
    // Members are built in this order: the wall clock is installed first and removed last, and
    // m_canonical must exist before m_crdt takes it.
    ManualClock m_clock{kNow};
    const Hlc m_canonical{kNow - 10 * kSecond, 3, kLocal};
    TestCrdt m_crdt{m_canonical};
};

} // namespace

TEST_F(CrdtValidate, OlderRecordsLeaveCanonicalClockUnchanged)
{
    // None of these is newer: a has the higher counter 9 but an earlier time, and b equals the
    // canonical clock. Carrying the local node's name is no error for b and c, because the
    // duplicate test concerns newer records.
    CrdtChangeset changeset;
    changeset.insert(u"notes"_s, {record(u"a"_s, clock(kNow - 20 * kSecond, 9, u"other"_s)),
                                  record(u"b"_s, clock(kNow - 10 * kSecond, 3, kLocal)),
                                  record(u"c"_s, clock(kNow - 10 * kSecond, 2, kLocal))});
    EXPECT_EQ(m_crdt.validateChangeset(changeset), m_canonical);
    EXPECT_EQ(m_crdt.validateChangeset(CrdtChangeset()), m_canonical);
}

TEST_F(CrdtValidate, NewerRecordsGiveTheLatestClockUnderLocalNode)
{
    CrdtChangeset changeset;
    changeset.insert(u"notes"_s, {record(u"a"_s, clock(kNow - 5 * kSecond, 7, u"node-a"_s))});
    changeset.insert(u"folders"_s, {record(u"b"_s, clock(kNow - 2 * kSecond, 4, u"node-b"_s)),
                                    record(u"c"_s, clock(kNow - 8 * kSecond, 1, u"node-a"_s))});
    // Time outranks the counter: b, 2 seconds ago with counter 4, beats a, 5 seconds ago with
    // counter 7. Its time and counter are kept, but node-b gives way to the local node.
    EXPECT_EQ(m_crdt.validateChangeset(changeset), Hlc(kNow - 2 * kSecond, 4, kLocal));
    // Validation stores nothing.
    EXPECT_EQ(m_crdt.canonicalTime(), m_canonical);
}

TEST_F(CrdtValidate, FailuresNameTableAndRecord)
{
    struct Case {
        QVariant hlc;
        QString textStart;
    };
    // Drift is measured from the wall clock, so 61 seconds ahead reads 0:01:01, not the 71 seconds
    // to the canonical clock. The last case fails because it is newer than the canonical clock yet
    // carries the local node.
    const Case cases[] = {
        {QVariant(u"2025-03-14T09:26:53.589793Z-0000-x"_s), u"The record clock is text, not a clock value\n"_s},
        {QVariant(), u"The record has no clock value\n"_s},
        {clock(kNow + 61 * kSecond, 0, u"other"_s), u"Clock drift of 0:01:01.000000 ms exceeds maximum (0:01:00.000000)\n"_s},
        {clock(kNow, 0, kLocal), u"Duplicate node: local-node\n"_s},
    };
    for (const auto &c : cases) {
        CrdtChangeset changeset;
        // The acceptable newer record in folders must neither be blamed nor move the canonical
        // clock when notes fails.
        changeset.insert(u"folders"_s, {record(u"ok"_s, clock(kNow - kSecond, 0, u"other"_s))});
        changeset.insert(u"notes"_s, {record(u"bad"_s, c.hlc)});
        try {
            m_crdt.validateChangeset(changeset);
            FAIL() << "no merge error for " << c.textStart.toStdString();
        } catch (const MergeError &error) {
            EXPECT_TRUE(error.message().startsWith(c.textStart)) << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(u"\nnotes: {id: bad, hlc: "_s)) << error.message().toStdString();
            EXPECT_EQ(error.table(), u"notes"_s);
            EXPECT_EQ(error.record().value(u"id"_s), QVariant(u"bad"_s));
            EXPECT_TRUE(error.error());
        }
    }
    EXPECT_EQ(m_crdt.canonicalTime(), m_canonical);
}

TEST(CrdtMergeError, NamesTheRecordByItsKeyAndClock)
{
    const SqlRow row{{u"id"_s, u"n1"_s},
                     {u"deleted_at"_s, QVariant()},
                     {u"pinned"_s, qint64(1)},
                     {u"position"_s, 1000.0},
                     {u"ratio"_s, 0.25},
                     {u"hlc"_s, QVariant::fromValue(Hlc(0, 1, u"n"_s))}};
    const MergeError error(nullptr, u"Duplicate node: n"_s, u"notes"_s, row);
    EXPECT_EQ(error.message(), u"Duplicate node: n\nnotes: {id: n1, hlc: 1970-01-01T00:00:00.000Z-0001-n}"_s);
    EXPECT_STREQ(error.what(), error.message().toUtf8().constData());
    // The given keys replace id and appear in the order asked. A key the row lacks is left out,
    // whereas a missing clock is still written, as null.
    EXPECT_EQ(MergeError::recordName(row, {u"position"_s, u"pinned"_s, u"missing"_s}),
              u"{position: 1000.0, pinned: 1, hlc: 1970-01-01T00:00:00.000Z-0001-n}"_s);
    EXPECT_EQ(MergeError::recordName(SqlRow{{u"title"_s, u"t"_s}}, {}), u"{hlc: null}"_s);
}

TEST(CrdtState, UseBeforeInitialisationFails)
{
    TestCrdt crdt;
    EXPECT_THROW(crdt.nodeId(), std::logic_error);
    EXPECT_THROW(crdt.validateChangeset(CrdtChangeset()), std::logic_error);
    EXPECT_EQ(TestCrdt(Hlc::zero(kLocal)).nodeId(), kLocal);
}

TEST(CrdtDatasetChanged, AdvancesOnlyForwardAndAlwaysAnnounces)
{
    const Hlc canonical(kNow, 5, kLocal);
    TestCrdt crdt(canonical);
    // The clock moves to kNow + 1 even without a listener, and this event is not replayed to the
    // one added below.
    crdt.onDatasetChanged({u"before"_s}, Hlc(kNow + 1, 0, kLocal)); // nobody listens yet

    std::vector<TablesChangedEvent> events;
    auto subscription = crdt.onTablesChanged().listen([&](const TablesChangedEvent &event) { events.push_back(event); });

    const Hlc older(kNow - kSecond, 0, kLocal);
    // The event carries the time passed in, although that is older and the canonical time stays
    // where it was.
    crdt.onDatasetChanged({u"notes"_s}, older);
    EXPECT_EQ(crdt.canonicalTime(), Hlc(kNow + 1, 0, kLocal));

    const Hlc newer(kNow + kSecond, 0, kLocal);
    crdt.onDatasetChanged({}, newer);
    EXPECT_EQ(crdt.canonicalTime(), newer);

    const std::vector<TablesChangedEvent> expected{{older, {u"notes"_s}}, {newer, {}}};
    EXPECT_EQ(events, expected);
}

// ---- Faults found in review ----

namespace {

using ReviewFixCrdtValidate = CrdtValidate;

} // namespace

TEST_F(ReviewFixCrdtValidate, RefusedRecordIsNamedByTableKeyAndClockOnly)
{
    // A note's text must not reach the error, and with it the logs, however large the record.
    const QString body = u"private words "_s.repeated(200'000);
    const Hlc ahead(kNow + 61 * kSecond, 0, u"other"_s);
    struct Case {
        const char *name;
        SqlRow record;
        QString text;
    };
    // The second row shows the bound on the key itself: 100,000 characters are cut to 80 and an
    // ellipsis, so a long key cannot swell the message.
    const Case cases[] = {
        {"a record with its text",
         SqlRow{{u"title"_s, u"Secret title"_s},
                {u"id"_s, u"n1"_s},
                {u"body"_s, body},
                {u"hlc"_s, QVariant::fromValue(ahead)},
                {u"modified"_s, u"m"_s}},
         u"\nnotes: {id: n1, hlc: "_s + ahead.toString() + u'}'},
        {"a key of any length is cut short",
         SqlRow{{u"id"_s, u"k"_s.repeated(100'000)}, {u"hlc"_s, QVariant::fromValue(ahead)}},
         u"\nnotes: {id: "_s + u"k"_s.repeated(80) + u"…, hlc: "_s + ahead.toString() + u'}'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CrdtChangeset changeset;
        changeset.insert(u"notes"_s, {c.record});
        try {
            m_crdt.validateChangeset(changeset);
            ADD_FAILURE() << "no merge error";
        } catch (const MergeError &error) {
            EXPECT_EQ(error.message(), u"Clock drift of 0:01:01.000000 ms exceeds maximum (0:01:00.000000)"_s + c.text);
            EXPECT_FALSE(error.message().contains(u"private"_s));
            EXPECT_FALSE(error.message().contains(u"Secret"_s));
            // The whole record stays at hand for code that needs it.
            EXPECT_TRUE(error.record() == c.record);
        }
    }
}
