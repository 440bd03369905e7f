/*
 * Checks a preference store that keeps its values in memory and writes them to a JSON file with
 * each change. Most tests write through one store and open a second one on the same path, since
 * only the second shows what reached the disk. Others prepare the file by hand to see how foreign
 * types, damaged content and unreadable paths are handled. Failures are not thrown: loadProblem()
 * tells of trouble on opening and lastWriteError() of the latest write, while the getters go on
 * serving the values in memory.
 */
#include "platform/prefs/json_file_preferences.h"

#include "platform/time/fake_time.h"
#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>


using namespace orvane;
using namespace std::chrono_literals;

namespace {

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A failed ASSERT leaves only this helper, and the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class PrefsJsonFile : public test::TempDirTest
{
protected:
    QString file() const { return path(QStringLiteral("preferences.json")); }
    QStringList folderEntries() const
    {
        // Hidden entries are listed too, so that no leftover file goes unnoticed.
        return QDir(dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

TEST_F(PrefsJsonFile, EveryTypeSurvivesAReload)
{
    // A double has 53 bits of precision and cannot hold these limits exactly: 9223372036854775807
    // would become 9223372036854775808. They survive only if integers are never passed through a
    // double.
    const qint64 big = std::numeric_limits<qint64>::max();
    const qint64 small = std::numeric_limits<qint64>::min();
    const QString text = QStringLiteral("Tab\there, \"quotes\", new\nline, Grüße 🎙️");
    const QStringList list{QStringLiteral("one"), QString(), QStringLiteral("drei ü 🔑")};
    {
        // The inner scope ends this store before the next one opens, so the values below can come
        // only from the file.
        JsonFilePreferences prefs(file());
        prefs.setBool(QStringLiteral("b_true"), true);
        prefs.setBool(QStringLiteral("b_false"), false);
        prefs.setInt(QStringLiteral("i_zero"), 0);
        prefs.setInt(QStringLiteral("i_max"), big);
        prefs.setInt(QStringLiteral("i_min"), small);
        prefs.setInt(QStringLiteral("orvane_tombstone_vacuum_at"), 1767225600123);
        prefs.setDouble(QStringLiteral("d_frac"), -0.25);
        prefs.setDouble(QStringLiteral("d_whole"), 2.0);
        prefs.setDouble(QStringLiteral("d_huge"), 1e300);
        prefs.setString(QStringLiteral("s"), text);
        prefs.setString(QStringLiteral("s_empty"), QString());
        prefs.setStringList(QStringLiteral("l"), list);
        prefs.setStringList(QStringLiteral("l_empty"), {});
        EXPECT_TRUE(prefs.lastWriteError().isEmpty()) << prefs.lastWriteError().toStdString();
    }

    const JsonFilePreferences prefs(file());
    EXPECT_EQ(prefs.getBool(QStringLiteral("b_true")), true);
    EXPECT_EQ(prefs.getBool(QStringLiteral("b_false")), false);
    EXPECT_EQ(prefs.getInt(QStringLiteral("i_zero")), 0);
    EXPECT_EQ(prefs.getInt(QStringLiteral("i_max")), big);
    EXPECT_EQ(prefs.getInt(QStringLiteral("i_min")), small);
    EXPECT_EQ(prefs.getInt(QStringLiteral("orvane_tombstone_vacuum_at")), 1767225600123);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("d_frac")), -0.25);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("d_whole")), 2.0);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("d_huge")), 1e300);
    EXPECT_EQ(prefs.getString(QStringLiteral("s")), text);
    // An empty text is a present value: nullopt would not compare equal to QString().
    EXPECT_EQ(prefs.getString(QStringLiteral("s_empty")), QString());
    EXPECT_EQ(prefs.getStringList(QStringLiteral("l")), list);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("l_empty")), QStringList());
    EXPECT_EQ(prefs.keys().size(), 13);
}

TEST_F(PrefsJsonFile, AValueOfAnotherTypeReadsAsAbsent)
{
    // Written by hand because the setters used here cannot produce a null, an object or a mixed
    // list.
    writeBytes(file(), R"({
        "bool": true, "int": 42, "neg": -7, "float": 1.5, "whole_float": 2.0,
        "too_big": 18446744073709551615, "text": "x", "list": ["a", "b"],
        "mixed": ["a", 1], "null": null, "object": {"a": 1}
    })");
    const JsonFilePreferences prefs(file());

    // One expected result for each getter, where an empty optional means that the value reads as
    // absent.
    struct Row {
        const char *key;
        std::optional<bool> b;
        std::optional<qint64> i;
        std::optional<double> d;
        std::optional<QString> s;
        std::optional<QStringList> l;
    };
    // An integer also reads as a double, but a number written with a decimal point never reads as
    // an integer, not even 2.0. 18446744073709551615 is above the qint64 maximum and so is only a
    // double. One element that is not a string makes the whole list absent.
    const Row rows[] = {
        {"bool", true, {}, {}, {}, {}},
        {"int", {}, 42, 42.0, {}, {}},
        {"neg", {}, -7, -7.0, {}, {}},
        {"float", {}, {}, 1.5, {}, {}},
        {"whole_float", {}, {}, 2.0, {}, {}},
        {"too_big", {}, {}, 18446744073709551615.0, {}, {}},
        {"text", {}, {}, {}, QStringLiteral("x"), {}},
        {"list", {}, {}, {}, {}, QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {"mixed", {}, {}, {}, {}, {}},
        {"null", {}, {}, {}, {}, {}},
        {"object", {}, {}, {}, {}, {}},
        {"missing", {}, {}, {}, {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        const QString key = QString::fromLatin1(row.key);
        EXPECT_EQ(prefs.getBool(key), row.b);
        EXPECT_EQ(prefs.getInt(key), row.i);
        EXPECT_EQ(prefs.getDouble(key), row.d);
        EXPECT_EQ(prefs.getString(key), row.s);
        EXPECT_EQ(prefs.getStringList(key), row.l);
    }
    // The getters treat an unsupported value and a missing key alike; containsKey() tells them
    // apart.
    EXPECT_TRUE(prefs.containsKey(QStringLiteral("object")));
    EXPECT_FALSE(prefs.containsKey(QStringLiteral("missing")));
}

class ReviewFixPrefsDamagedFile : public PrefsJsonFile
{
};

TEST_F(ReviewFixPrefsDamagedFile, IsMovedAsideWithATimeAndTheStoreStartsFromDefaults)
{
    // The name of the moved file contains the clock's milliseconds, so the time has to be under
    // the test's control.
    ScopedFakeTime time;
    // Besides broken syntax these cover an empty file, a cut-off object, valid JSON whose top
    // level is not an object, and bytes that are not valid UTF-8.
    const QByteArray cases[] = {
        "not json at all",
        "",
        "{\"theme_mode\": \"light\"",
        "[1, 2, 3]",
        "\"a string\"",
        "{\"a\": \"\xff\xfe\"}",
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        // Each round needs its own time, or the new name would be that of the file moved aside in
        // the round before. From a start of 1000 the names would end in 1001, 1002 and so on.
        time.advance(1ms);
        const QString aside = file() + QStringLiteral(".damaged-") + QString::number(time.clock().nowMillis());
        // This also overwrites the good file that the previous round left behind.
        writeBytes(file(), bytes);
        {
            JsonFilePreferences prefs(file());
            EXPECT_TRUE(prefs.keys().isEmpty());
            EXPECT_EQ(prefs.damagedFileMovedTo(), aside);
            EXPECT_TRUE(prefs.loadProblem().contains(aside)) << prefs.loadProblem().toStdString();
            // Opening moves the damaged file away but creates no new one; that waits for the first
            // write.
            EXPECT_FALSE(QFile::exists(file()));
            EXPECT_EQ(readBytes(aside), bytes) << "the damaged bytes are kept beside the store";

            prefs.setBool(QStringLiteral("b"), true);
            EXPECT_TRUE(prefs.lastWriteError().isEmpty());
        }
        // The reopened store has no problem to report, and the later write has not touched the
        // file set aside.
        const JsonFilePreferences reloaded(file());
        EXPECT_TRUE(reloaded.loadProblem().isEmpty());
        EXPECT_EQ(reloaded.keys(), QStringList{QStringLiteral("b")});
        EXPECT_EQ(readBytes(aside), bytes);
    }
}

TEST_F(ReviewFixPrefsDamagedFile, AFolderInTheFilesPlaceIsNeverOverwritten)
{
    ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("preferences.json")));
    JsonFilePreferences folder(file());
    EXPECT_FALSE(folder.loadProblem().isEmpty());
    folder.setInt(QStringLiteral("a"), 1);
    // A store that could not read its path refuses to write there, and says so.
    EXPECT_FALSE(folder.lastWriteError().isEmpty());
    EXPECT_EQ(folder.getInt(QStringLiteral("a")), 1) << "the value stays in memory for this run";
    EXPECT_TRUE(QFileInfo(file()).isDir());
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".part")));
}

TEST_F(ReviewFixPrefsDamagedFile, AFileThatFailsToReadIsNeverOverwritten)
{
    // The store's file is a link to a file that opens but cannot be read (reading this process's
    // memory at offset 0 fails), as a file on a failing disk does.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), file()));
    JsonFilePreferences unreadable(file());
    EXPECT_FALSE(unreadable.loadProblem().isEmpty());
    // A failed read says nothing about the content, so unlike damaged content the file is not
    // moved aside.
    EXPECT_TRUE(unreadable.damagedFileMovedTo().isEmpty());
    unreadable.setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
    EXPECT_FALSE(unreadable.lastWriteError().isEmpty());
    EXPECT_EQ(unreadable.getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
    // Renaming a new file over this path would replace the link itself, so an unchanged target
    // shows that no write went through.
    EXPECT_EQ(QFileInfo(file()).symLinkTarget(), QStringLiteral("/proc/self/mem")) << "the file was replaced";
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("preferences.json")});
}

TEST_F(PrefsJsonFile, AMissingFileAndFolderAreCreatedByTheFirstWrite)
{
    const QString nested = path(QStringLiteral("support/deeper/preferences.json"));
    // Neither "support" nor "deeper" exists yet. Opening is no error and creates no file.
    JsonFilePreferences prefs(nested);
    EXPECT_TRUE(prefs.keys().isEmpty());
    EXPECT_FALSE(QFile::exists(nested));

    prefs.setString(QStringLiteral("notes_sort"), QStringLiteral("updated"));
    EXPECT_TRUE(prefs.lastWriteError().isEmpty()) << prefs.lastWriteError().toStdString();
    // A second store reads the value from disk, as the first would answer from memory.
    EXPECT_EQ(JsonFilePreferences(nested).getString(QStringLiteral("notes_sort")), QStringLiteral("updated"));
}

TEST_F(PrefsJsonFile, WritesLeaveNoPartFileBehind)
{
    // A .part left by a crash in an earlier run is replaced by the next write.
    writeBytes(file() + QStringLiteral(".part"), "half a fi");
    JsonFilePreferences prefs(file());
    prefs.setInt(QStringLiteral("a"), 1);
    prefs.setString(QStringLiteral("b"), QStringLiteral("x"));
    prefs.remove(QStringLiteral("a"));

    // The listing shows that neither the old .part nor one from the three changes above is left.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("preferences.json")});
}

TEST_F(PrefsJsonFile, RemoveAndOverwritePersistAndUnknownValuesAreKept)
{
    writeBytes(file(), R"({"other_tool": {"nested": [1, 2]}, "a": 1, "b": "x"})");
    {
        JsonFilePreferences prefs(file());
        prefs.remove(QStringLiteral("a"));
        // Setting a key replaces its type along with its value: "b" was a text and is an integer
        // from here on.
        prefs.setInt(QStringLiteral("b"), 5);
        // Removing a key that does not exist is harmless.
        prefs.remove(QStringLiteral("never_there"));
    }
    const JsonFilePreferences prefs(file());
    // The keys keep the order of the file; sorted, "b" would come first.
    EXPECT_EQ(prefs.keys(), (QStringList{QStringLiteral("other_tool"), QStringLiteral("b")}));
    EXPECT_EQ(prefs.getInt(QStringLiteral("b")), 5);
    EXPECT_EQ(prefs.getString(QStringLiteral("b")), std::nullopt);
    // No getter returns a nested object, so its survival is checked in the raw bytes.
    EXPECT_TRUE(readBytes(file()).contains("\"nested\""));
}

TEST_F(PrefsJsonFile, ANonFiniteDoubleReadsAsAbsentBeforeAndAfterAReload)
{
    {
        JsonFilePreferences prefs(file());
        // JSON has no form for NaN or infinity. The value reads as absent at once, so that the
        // running store and a reopened one agree, and the write is not reported as failed.
        prefs.setDouble(QStringLiteral("d"), std::nan(""));
        prefs.setDouble(QStringLiteral("e"), std::numeric_limits<double>::infinity());
        EXPECT_EQ(prefs.getDouble(QStringLiteral("d")), std::nullopt);
        EXPECT_EQ(prefs.getDouble(QStringLiteral("e")), std::nullopt);
        EXPECT_TRUE(prefs.lastWriteError().isEmpty());
    }
    const JsonFilePreferences prefs(file());
    EXPECT_EQ(prefs.getDouble(QStringLiteral("d")), std::nullopt);
    EXPECT_EQ(prefs.getDouble(QStringLiteral("e")), std::nullopt);
}

TEST_F(PrefsJsonFile, AFailedWriteIsReportedAndKeepsTheValueInMemory)
{
    // A regular file where the folder should be makes every write fail.
    writeBytes(path(QStringLiteral("blocker")), "x");
    JsonFilePreferences blocked(path(QStringLiteral("blocker/preferences.json")));
    blocked.setBool(QStringLiteral("a"), true);
    EXPECT_FALSE(blocked.lastWriteError().isEmpty());
    EXPECT_EQ(blocked.getBool(QStringLiteral("a")), true);

    // A folder at the file's own path when the store opens: it is not read, and not written.
    ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("taken.json")));
    JsonFilePreferences taken(path(QStringLiteral("taken.json")));
    // The store refused its path on opening, so not even a .part is written beside the folder.
    taken.setInt(QStringLiteral("a"), 1);
    EXPECT_FALSE(taken.lastWriteError().isEmpty());
    EXPECT_EQ(taken.getInt(QStringLiteral("a")), 1);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("taken.json.part"))));

    // A folder put in the file's place later: the .part is written, the rename fails and the
    // .part goes. The error clears with the next write that succeeds.
    JsonFilePreferences fine(file());
    ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("preferences.json")));
    fine.setInt(QStringLiteral("a"), 1);
    EXPECT_FALSE(fine.lastWriteError().isEmpty());
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".part")));
    ASSERT_TRUE(QDir(dir()).rmdir(QStringLiteral("preferences.json")));
    // The same store recovers without being reopened once the path is free.
    fine.setInt(QStringLiteral("a"), 2);
    EXPECT_TRUE(fine.lastWriteError().isEmpty());
    EXPECT_EQ(JsonFilePreferences(file()).getInt(QStringLiteral("a")), 2);
}
