/*
 * Puts libraries under different names and keys into the data folder, opens with recovery and
 * checks which library opened and where the others went. A marker row in each library identifies
 * it after any rename, and reading it back with the right key shows that the content survived. The
 * first fixture works on real encrypted databases, the second on plain files with tagged content,
 * which is enough to check the moves alone. Tests that expect a set-aside name hold the clock
 * still, because that name ends in the current milliseconds.
 */
#include "core/data/db_files.h"
#include "core/data/db_recovery.h"
#include "platform/db/sql_exception.h"
#include "platform/errors/error_description.h"
#include "platform/time/fake_time.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed, so that set-aside names are known in advance.
constexpr qint64 kNowMicros = 1768437000123456; // 2026-01-15T00:30:00.123456Z
// The same moment with the last three digits cut off: 1768437000123456 / 1000 = 1768437000123.
const QString kNowMillis = u"1768437000123"_s;

enum class Content { none, own, foreign };

// One library placed in the data folder before the open, by file name, key and marker text.
struct SetAt {
    QString name;
    Content content;
    QString marker;
};

// One library that must be found after the open. It is read with the key of its content, so a set
// that moved to the right name but lost data still fails.
struct Expected {
    QString name;
    Content content; // whose key opens it
    QString marker;
};

// One start of the app: the files it finds, the kind of install that runs, and the outcome. Files
// that are in neither the after list nor the gone list are not checked.
struct RecoveryCase {
    const char *title;
    InstallKind kind;
    std::vector<SetAt> before;
    // The exact number of times the confirmation is called, so an unneeded question fails the case
    // too.
    int asks;
    /// The marker the opened library holds; empty for a new, empty library.
    QString opened;
    std::vector<Expected> after;
    /// Names that must be gone.
    QStringList gone;
};

const std::vector<RecoveryCase> &recoveryCases()
{
    // In the case where nothing opens, three sets move. The older "msix-parked" set gets an
    // "unreadable" name to free its place, and orvane.db is parked there. The portable-parked set
    // then becomes orvane.db, but it does not open with the own key either, so it ends as
    // "orvane.db.unreadable-1768437000123" and an empty library starts. All three markers must
    // still be readable, and no question is asked.
    static const std::vector<RecoveryCase> cases{
        {"portable finds the packaged library and has none parked: asks, parks it, starts empty",
         InstallKind::portable,
         {{u"orvane.db"_s, Content::foreign, u"packaged notes"_s}},
         1,
         {},
         {{u"orvane.db.msix-parked"_s, Content::foreign, u"packaged notes"_s}},
         {}},
        {"portable finds the packaged library and its own parked one: swaps them without asking",
         InstallKind::portable,
         {{u"orvane.db"_s, Content::foreign, u"packaged notes"_s},
          {u"orvane.db.portable-parked"_s, Content::own, u"portable notes"_s}},
         0,
         u"portable notes"_s,
         {{u"orvane.db.msix-parked"_s, Content::foreign, u"packaged notes"_s}},
         {u"orvane.db.portable-parked"_s}},
        {"packaged copy started again: parks the portable library and reopens its own",
         InstallKind::msix,
         {{u"orvane.db"_s, Content::foreign, u"portable notes"_s},
          {u"orvane.db.msix-parked"_s, Content::own, u"packaged notes"_s}},
         0,
         u"packaged notes"_s,
         {{u"orvane.db.portable-parked"_s, Content::foreign, u"portable notes"_s}},
         {u"orvane.db.msix-parked"_s}},
        {"no library but a parked one of this kind: moved back before the open",
         InstallKind::portable,
         {{u"orvane.db.portable-parked"_s, Content::own, u"portable notes"_s}},
         0,
         u"portable notes"_s,
         {},
         {u"orvane.db.portable-parked"_s}},
        {"store package cannot decrypt: asks, sets the library aside, starts empty",
         InstallKind::msixStore,
         {{u"orvane.db"_s, Content::foreign, u"other notes"_s}},
         1,
         {},
         {{u"orvane.db.unreadable-"_s + kNowMillis, Content::foreign, u"other notes"_s}},
         {}},
        {"nothing opens: an older parked set and an unreadable own parked set are set aside, not lost",
         InstallKind::portable,
         {{u"orvane.db"_s, Content::foreign, u"packaged notes"_s},
          {u"orvane.db.msix-parked"_s, Content::foreign, u"older packaged notes"_s},
          {u"orvane.db.portable-parked"_s, Content::foreign, u"not ours either"_s}},
         0,
         {},
         {{u"orvane.db.msix-parked"_s, Content::foreign, u"packaged notes"_s},
          {u"orvane.db.msix-parked.unreadable-"_s + kNowMillis, Content::foreign, u"older packaged notes"_s},
          {u"orvane.db.unreadable-"_s + kNowMillis, Content::foreign, u"not ours either"_s}},
         {u"orvane.db.portable-parked"_s}},
        {"its own readable library opens as it is",
         InstallKind::portable,
         {{u"orvane.db"_s, Content::own, u"portable notes"_s}},
         0,
         u"portable notes"_s,
         {},
         {}},
    };
    return cases;
}

// The open under test is given kOwnKey, so a library made with the other key looks unreadable to
// it.
QString keyFor(Content content)
{
    return content == Content::own ? kOwnKey : kForeignKey;
}

// The counter is taken by value, so the coroutine frame holds its own reference. A coroutine
// lambda would instead reach its captures through the lambda object, which may be gone when the
// body runs.
QCoro::Task<void> countAsk(std::shared_ptr<int> asks)
{
    ++*asks;
    co_return;
}

class StoreOpenRecovery : public StoreDirTest
{
protected:
    /// Opens with recovery, counting the asks; the confirmation answers at once.
    std::unique_ptr<OrvaneDatabase> open(InstallKind kind)
    {
        RecoveryConfirmation confirm = [asks = m_asks] { return countAsk(asks); };
        // The key is the own one whatever the kind; the kind decides only how an unreadable
        // library is handled.
        return syncWait(openDbWithRecovery(confirm, kind, kOwnKey, kNode, dbFile()));
    }
    int asks() const { return *m_asks; }

    /// The marker of the opened database, or an empty text when it has none (an empty library).
    static QString openedMarker(OrvaneDatabase &database)
    {
        DbConnection &connection = database.crdt().connection();
        // A new library has no marker table, and selecting from it directly would throw, so the
        // schema is asked first.
        const SqlRows tables =
            syncWait(connection.query(u"SELECT name FROM sqlite_master WHERE name = 'marker'"_s));
        if (tables.isEmpty())
            return {};
        return syncWait(connection.query(u"SELECT v FROM marker"_s)).front().valueAt(0).toString();
    }

private:
    std::shared_ptr<int> m_asks = std::make_shared<int>(0);
};

TEST_F(StoreOpenRecovery, MovesWholeSetsAndNeverLosesALibrary)
{
    for (const RecoveryCase &c : recoveryCases()) {
        SCOPED_TRACE(c.title);
        // Each case gets a folder of its own, so files left by one case cannot be found by the
        // next.
        QTemporaryDir fresh;
        AppFolders::setRootsForTesting(fresh.filePath(u"data"_s), fresh.filePath(u"support"_s),
                                       fresh.filePath(u"temp"_s));
        // The roots were just changed, so the data folder below them does not exist yet and the
        // sets could not be written.
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        for (const SetAt &set : c.before)
            makeCrashedSet(dataFile(set.name), keyFor(set.content), set.marker);

        ScopedFakeTime time(kNowMicros);
        // The counter runs on through all cases, so only the difference belongs to this one.
        const int asksBefore = asks();
        auto database = open(c.kind);
        EXPECT_EQ(asks() - asksBefore, c.asks);
        EXPECT_EQ(openedMarker(*database), c.opened);
        // The library is closed before the moved files are opened again by readMarker.
        syncWait(database->close());
        database.reset();

        // Each set still holds its last commit, which the crash had left in its "-wal" file.
        for (const Expected &set : c.after)
            EXPECT_EQ(readMarker(dataFile(set.name), keyFor(set.content)), set.marker) << set.name.toStdString();
        // The companions are checked as well, because a "-wal" file left under the old name would
        // mean that the set was torn apart.
        for (const QString &name : c.gone) {
            for (const QString &ending : {QString(), u"-wal"_s, u"-shm"_s})
                EXPECT_FALSE(QFile::exists(dataFile(name + ending))) << (name + ending).toStdString();
        }
    }
}

TEST_F(StoreOpenRecovery, CreatesTheDataFolderOnFirstStart)
{
    // The fixture has already made the folder, so it is removed to get the state of a first start.
    ASSERT_TRUE(QDir(dataDir()).removeRecursively());
    auto database = open(InstallKind::portable);
    EXPECT_EQ(openedMarker(*database), QString());
    syncWait(database->close());
    EXPECT_TRUE(QFile::exists(dbFile()));
    EXPECT_EQ(asks(), 0);
}

// The library is both locked and under a foreign key. The lock must be reported as it is, because
// a file taken for unreadable would be moved away while another connection uses it.
TEST_F(StoreOpenRecovery, ALockedFileFailsTheOpenAndMovesNothing)
{
    makeCrashedSet(dbFile(), kForeignKey, u"packaged notes"_s);
    DbConnection holder;
    syncWait(holder.open(dbFile()));
    // The key must come first, since an encrypted file cannot be read before it is set.
    syncWait(holder.execute(u"PRAGMA key = '%1'"_s.arg(kForeignKey)));
    // In WAL mode BEGIN EXCLUSIVE still lets others read. Exclusive locking mode keeps them out
    // completely, and it has to be set before the transaction takes its locks.
    syncWait(holder.execute(u"PRAGMA locking_mode = EXCLUSIVE"_s));
    syncWait(holder.execute(u"BEGIN EXCLUSIVE"_s));
    // Listed after the holder has its lock, so companion files that the holder created or removed
    // do not count as a change.
    const QStringList before = dataEntries();

    try {
        open(InstallKind::portable);
        ADD_FAILURE() << "the open succeeded";
    } catch (const SqlException &e) {
        EXPECT_FALSE(_isNotADatabase(std::current_exception())) << e.what();
    }
    EXPECT_EQ(asks(), 0);
    EXPECT_EQ(dataEntries(), before);

    // The lock is given up before readMarker opens the same file.
    syncWait(holder.execute(u"ROLLBACK"_s));
    syncWait(holder.close());
    EXPECT_EQ(readMarker(dbFile(), kForeignKey), u"packaged notes"_s);
}

// Decided: when the unreadable library cannot be moved out of the way, the open fails with a
// clear error instead of deleting it or starting an empty library over it.
TEST_F(StoreOpenRecovery, AnUnmovableLibraryFailsTheOpenAndStaysWhole)
{
    makeCrashedSet(dbFile(), kForeignKey, u"the only copy"_s);
    // A folder in the way makes the rename fail, as a file held open elsewhere would.
    ASSERT_TRUE(QDir().mkpath(dataFile(u"orvane.db.unreadable-"_s + kNowMillis)));

    // The folder above blocks the rename only if the set-aside name carries exactly this time.
    ScopedFakeTime time(kNowMicros);
    try {
        open(InstallKind::msixStore);
        ADD_FAILURE() << "the open succeeded";
    } catch (const DbFileMoveException &e) {
        EXPECT_EQ(e.message(), u"Couldn’t open your notes library: moving “orvane.db” to “orvane.db.unreadable-"_s
                                   + kNowMillis + u"” failed (Destination file exists). Nothing was deleted."_s);
    }
    // The question comes before the move, so it has been asked once although the move then fails.
    EXPECT_EQ(asks(), 1);
    EXPECT_EQ(dataEntries(), (QStringList{u"orvane.db"_s, u"orvane.db.unreadable-"_s + kNowMillis}));
    EXPECT_EQ(readMarker(dbFile(), kForeignKey), u"the only copy"_s);
}

// Works on plain files, so the move functions can be called directly without keys or connections.
class StoreOpenFiles : public StoreDirTest
{
protected:
    void write(const QString &name, const QByteArray &content)
    {
        QFile file(dataFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray content(const QString &name)
    {
        QFile file(dataFile(name));
        // A missing file gives a text of its own, so it cannot be mistaken for an empty one and
        // shows up clearly in a failure.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Each of the three files gets different content, so a companion that lands under the wrong
    // ending is noticed.
    void writeSet(const QString &name, const QByteArray &tag)
    {
        write(name, tag + " main");
        write(name + u"-wal"_s, tag + " wal");
        write(name + u"-shm"_s, tag + " shm");
    }
    void expectSet(const QString &name, const QByteArray &tag)
    {
        EXPECT_EQ(content(name), tag + " main") << name.toStdString();
        EXPECT_EQ(content(name + u"-wal"_s), tag + " wal") << name.toStdString();
        EXPECT_EQ(content(name + u"-shm"_s), tag + " shm") << name.toStdString();
    }
};

TEST_F(StoreOpenFiles, ParkingMovesTheCompanionsAlong)
{
    ScopedFakeTime time(kNowMicros);
    writeSet(u"orvane.db"_s, "current");
    writeSet(u"orvane.db.msix-parked"_s, "older");
    // The parked name is taken, so the older set has to move aside before the current one can take
    // its place.
    _parkDb(dbFile(), InstallKind::msix);
    expectSet(u"orvane.db.msix-parked"_s, "current");
    expectSet(u"orvane.db.msix-parked.unreadable-"_s + kNowMillis, "older");
    // Two sets of three files each, so nothing was lost and nothing stayed under the old name.
    EXPECT_EQ(dataEntries().size(), 6);

    // A set without companions moves alone.
    write(u"orvane.db"_s, "bare");
    _backupUnreadableDb(dbFile());
    EXPECT_EQ(content(u"orvane.db.unreadable-"_s + kNowMillis), "bare");
    EXPECT_FALSE(QFile::exists(dataFile(u"orvane.db.unreadable-"_s + kNowMillis + u"-wal"_s)));
    // The six files from before plus the single bare one.
    EXPECT_EQ(dataEntries().size(), 7);
}

TEST_F(StoreOpenFiles, ASetThatCannotMoveWhollyStaysWhereItWas)
{
    writeSet(u"orvane.db"_s, "only copy");
    // Only the "-shm" target is blocked. The main file and the "-wal" file could move, so a set
    // that is still whole afterwards shows that a partial move is undone.
    ASSERT_TRUE(QDir().mkpath(dataFile(u"orvane.db.msix-parked-shm"_s)));
    const QStringList before = dataEntries();
    try {
        _parkDb(dbFile(), InstallKind::msix);
        ADD_FAILURE() << "the set moved";
    } catch (const DbFileMoveException &e) {
        // The message names the file that failed, not just the set.
        EXPECT_TRUE(e.message().contains(u"moving “orvane.db-shm” to “orvane.db.msix-parked-shm” failed"_s))
            << e.what();
    }
    EXPECT_EQ(dataEntries(), before);
    expectSet(u"orvane.db"_s, "only copy");
}

TEST(StoreOpenNotADatabase, TellsNotADatabaseFromOtherErrors)
{
    struct Row {
        std::exception_ptr error;
        bool expected;
    };
    // Either sign is enough: result code 26, SQLite's "not a database", counts even with an
    // unrelated text, and the text counts in any letter case even when the code is 1. Plain
    // exceptions are judged by the 26 in their text. Codes 5 and 14 stand for a locked and an
    // unopenable file and must not match, nor does an empty exception pointer.
    const Row rows[] = {
        {std::make_exception_ptr(SqlException(26, u"file is not a database"_s)), true},
        {std::make_exception_ptr(SqlException(1, u"SqliteException(26): File Is Not A Database"_s)), true},
        {std::make_exception_ptr(std::runtime_error("open failed (code 26)")), true},
        {std::make_exception_ptr(std::runtime_error("SQLITE_ERROR: 26 while reading")), true},
        {std::make_exception_ptr(SqlException(26, u"unexpected text"_s)), true},
        {std::make_exception_ptr(SqlException(5, u"database is locked"_s)), false},
        {std::make_exception_ptr(SqlException(14, u"unable to open database file (code 14)"_s)), false},
        {std::exception_ptr(), false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(_isNotADatabase(row.error), row.expected) << errorMessage(row.error).toStdString();
}

// The ending is added to the whole path, so a parked set stays in the folder of its library and
// parking is a rename within one folder.
TEST(StoreOpenNotADatabase, NamesParkedSets)
{
    EXPECT_EQ(_parkedDbPath(u"C:/data/orvane.db"_s, InstallKind::msix), u"C:/data/orvane.db.msix-parked"_s);
    EXPECT_EQ(_parkedDbPath(u"/d/orvane.db"_s, InstallKind::portable), u"/d/orvane.db.portable-parked"_s);
}

} // namespace
