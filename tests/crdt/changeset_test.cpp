/*
 * Checks the changeset container and its JSON parser. The container maps table names to lists of
 * rows and keeps the tables in the order of insertion; the parser fills it from an object of
 * tables, turning the hlc column into a clock value. Input of the wrong shape and an unreadable
 * clock raise different exceptions.
 */
#include "crdt/crdt_changeset.h"
#include "crdt/crdt_exceptions.h"
#include "crdt/hlc.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;

TEST(ChangesetRecordCount, SumsAllTableLists)
{
    EXPECT_EQ(CrdtChangeset().recordCount(), 0);

    // Tables without rows are still tables, but they add nothing to the count.
    CrdtChangeset emptyLists;
    emptyLists.insert(u"notes"_s, {});
    emptyLists.insert(u"folders"_s, {});
    EXPECT_EQ(emptyLists.recordCount(), 0);

    CrdtChangeset changeset;
    changeset.insert(u"notes"_s, {SqlRow{{u"id"_s, u"a"_s}}, SqlRow{{u"id"_s, u"b"_s}}});
    changeset.insert(u"folders"_s, {SqlRow{{u"id"_s, u"c"_s}}});
    EXPECT_EQ(changeset.recordCount(), 3);
    EXPECT_EQ(changeset.tableNames(), QStringList({u"notes"_s, u"folders"_s}));

    // Setting a table again replaces its list in place.
    changeset.insert(u"notes"_s, {});
    EXPECT_EQ(changeset.tableNames(), QStringList({u"notes"_s, u"folders"_s}));
    // The two notes are gone and the one folder remains: 0 + 1.
    EXPECT_EQ(changeset.recordCount(), 1);
}

TEST(ChangesetParse, TurnsHlcIntoClockAndKeepsEverythingElse)
{
    const QString hlc = u"2025-03-14T09:26:53.589793Z-002A-node-1"_s;
    const QString modified = u"2025-03-14T09:27:00.000001Z-0000-node-2"_s;
    const auto json = Json::parse(R"({
        "notes": [
            {"id": "n1", "position": 1000.5, "pinned": 1, "deleted_at": null, "flag": true,
             "hlc": "2025-03-14T09:26:53.589793Z-002A-node-1", "modified": "2025-03-14T09:27:00.000001Z-0000-node-2",
             "big": 18446744073709551615},
            {"hlc": "2025-03-14T09:26:53.589793Z-002A-node-1", "id": "n2"}
        ],
        "folders": []
    })");
    const CrdtChangeset changeset = parseCrdtChangeset(json);

    EXPECT_EQ(changeset.tableNames(), QStringList({u"notes"_s, u"folders"_s}));
    EXPECT_EQ(changeset.recordCount(), 2);
    const SqlRows notes = changeset.records(u"notes"_s);
    const SqlRow &first = notes.at(0);
    EXPECT_EQ(first.columns(),
              QStringList({u"id"_s, u"position"_s, u"pinned"_s, u"deleted_at"_s, u"flag"_s, u"hlc"_s, u"modified"_s, u"big"_s}));
    EXPECT_EQ(first.value(u"hlc"_s).value<Hlc>(), Hlc::parse(hlc));
    EXPECT_EQ(first.value(u"hlc"_s).metaType(), QMetaType::fromType<Hlc>());
    // This text has the form of a clock too, but only the column named hlc is converted; modified
    // stays a string.
    EXPECT_EQ(first.value(u"modified"_s), QVariant(modified));
    EXPECT_EQ(first.value(u"position"_s), QVariant(1000.5));
    EXPECT_EQ(first.value(u"pinned"_s), QVariant(qint64(1)));
    // A JSON true is stored as the integer 1, just like the number 1 in pinned.
    EXPECT_EQ(first.value(u"flag"_s), QVariant(qint64(1)));
    // A null keeps its column, as the list above shows, but its value is an invalid QVariant.
    EXPECT_FALSE(first.value(u"deleted_at"_s).isValid());
    // 18446744073709551615 is the largest unsigned 64-bit number and does not fit a qint64, so it
    // becomes a double and loses precision.
    EXPECT_EQ(first.value(u"big"_s).metaType().id(), QMetaType::Double);
    // Columns follow the order in the JSON text, so a row that starts with hlc keeps it in front.
    EXPECT_EQ(notes.at(1).columns(), QStringList({u"hlc"_s, u"id"_s}));
    EXPECT_TRUE(changeset.records(u"folders"_s).isEmpty());
}

TEST(ChangesetParse, WrongShapesAreTypeErrors)
{
    // Each shape goes wrong at a certain depth: document, table, row or column value. In the last
    // one the list in id has to be refused before the text "x" is read as a clock, which would
    // raise the other exception.
    const char *shapes[] = {
        R"([])",                                            // not an object
        R"({"notes": {"id": "n1"}})",                       // table is not a list
        R"({"notes": [["n1"]]})",                           // row is not an object
        R"({"notes": [{"id": "n1", "hlc": 12}]})",          // hlc is not text
        R"({"notes": [{"id": "n1", "hlc": null}]})",        // hlc is not text
        R"({"notes": [{"id": ["n1"], "hlc": "x"}]})",       // column value is a list
    };
    for (const char *shape : shapes)
        EXPECT_THROW(parseCrdtChangeset(Json::parse(shape)), ChangesetFormatException) << shape;
    // Here the shape is right and only the text fails to parse, so the clock's own exception comes
    // through.
    EXPECT_THROW(parseCrdtChangeset(Json::parse(R"({"notes": [{"hlc": "not a clock"}]})")), HlcFormatException);
}
