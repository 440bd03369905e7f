/*
 * Runs the static EventLog against real files in a temporary folder and compares the bytes it
 * leaves there. A typical test logs some lines, calls init, which picks up the file left by an
 * earlier run, then flushes and reads the file back. Lines logged before init are held until it
 * runs. The log's state belongs to the whole process, so the fixture resets it around each test,
 * and a frozen clock makes the timestamps predictable.
 */
#include "core/app/event_log.h"

#include "core/app/app_folders.h"
#include "platform/time/fake_time.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

using namespace orvane;
using orvane::test::syncWait;

namespace {

// The fake clock's default instant, as the log writes it.
const QString kTime = QStringLiteral("2025-03-14T09:26:53.589793Z");

class EventLogTest : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        EventLog::resetForTesting();
        support = path(QStringLiteral("support"));
        QDir().mkpath(support);
        // The roots must be set before a test calls init, because the log file lives under
        // support. That folder is created above since init turns the log off when it is missing.
        AppFolders::setRootsForTesting(path(QStringLiteral("data")), support, dir());
    }
    void TearDown() override
    {
        EventLog::resetForTesting();
        AppFolders::resetRootsForTesting();
    }

    QString current() const { return support + QStringLiteral("/orvane-events.log"); }
    QString rotated() const { return support + QStringLiteral("/orvane-events.1.log"); }

    // A file that is missing or cannot be opened reads as empty bytes, the same as an empty file.
    static QByteArray readFile(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString &file, const QByteArray &bytes)
    {
        // WriteOnly truncates, so the bytes of one case replace whatever the case before left. A
        // failed ASSERT leaves only this function, and the calling test goes on.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Waits until every queued line is on disk.
    static void flush() { syncWait(EventLog::readForSubmission()); }

    // Lives from before SetUp until after TearDown. Nothing here advances it, so each line logged
    // carries kTime.
    ScopedFakeTime time;
    QString support;
};

} // namespace

TEST_F(EventLogTest, FormatsFoldsAndCutsLines)
{
    syncWait(EventLog::init());
    EventLog::log(QStringLiteral("app.start"));
    EventLog::log(QStringLiteral("sync.error"), QStringLiteral("one\r\n\r\ntwo"));
    const QString prefix = kTime + QStringLiteral(" e ");
    // kTime has 27 characters and the prefix 30, so 994 letters make a line of exactly 1024, which
    // stays whole. The next line has 995 letters, 1025 in all, and loses its last one.
    EventLog::log(QStringLiteral("e"), QString(1024 - prefix.size(), QLatin1Char('a')));
    EventLog::log(QStringLiteral("e"), QString(1025 - prefix.size(), QLatin1Char('b')));
    flush();
    const QStringList lines = QString::fromUtf8(readFile(current())).split(QLatin1Char('\n'));
    // Four lines, plus the empty piece after the final line break.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], kTime + QStringLiteral(" app.start"));
    EXPECT_EQ(lines[1], kTime + QStringLiteral(" sync.error one two"));
    EXPECT_EQ(lines[2].size(), 1024);
    EXPECT_TRUE(lines[2].endsWith(QLatin1Char('a')));
    EXPECT_EQ(lines[3].size(), 1024);
    EXPECT_EQ(lines[4], QString());
}

TEST_F(EventLogTest, KeepsTheLast128LinesLoggedBeforeInit)
{
    // Logs 0 to 129, which is 130 lines for 128 places: 0 and 1 fall out, so the first line kept
    // is 2 and 129 ends up at index 127.
    for (int i = 0; i < 130; ++i)
        EventLog::log(QStringLiteral("e"), QString::number(i));
    syncWait(EventLog::init());
    EventLog::log(QStringLiteral("after"));
    flush();
    const QStringList lines = QString::fromUtf8(readFile(current())).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 129);
    EXPECT_EQ(lines.first(), kTime + QStringLiteral(" e 2"));
    EXPECT_EQ(lines[127], kTime + QStringLiteral(" e 129"));
    EXPECT_EQ(lines.last(), kTime + QStringLiteral(" after"));
}

TEST_F(EventLogTest, MissingSupportFolderDisablesTheRun)
{
    // Undoes what SetUp created, so init finds no folder. Both the line held from before init and
    // the one logged after it are then lost.
    QDir(support).removeRecursively();
    EventLog::log(QStringLiteral("early"));
    syncWait(EventLog::init());
    EventLog::log(QStringLiteral("late"));
    EXPECT_TRUE(EventLog::isDisabled());
    EXPECT_EQ(syncWait(EventLog::readForSubmission()), std::nullopt);
    EXPECT_FALSE(QFile::exists(current()));
}

TEST_F(EventLogTest, DropsOnlyAnUneventfulStartLine)
{
    const QByteArray startLine = "2025-03-13T08:00:00.000Z app.start Linux (build 6.1)\n";
    const QByteArray noBreak(5000, 'x');
    // The start line goes only when nothing but blank lines follows it, and those blank lines go
    // with it. In the case without a break, 5000 letters stand between the end of the file and the
    // line's beginning, so the file is left as it was.
    struct Case {
        const char *name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"start line last", "2025-03-13T07:00:00.000Z sync.error x\n" + startLine, "2025-03-13T07:00:00.000Z sync.error x\n"},
        {"start line without detail", "a b\n2025-03-13T08:00:00.000Z app.start\n\n", "a b\n"},
        {"other event last", startLine + "2025-03-13T08:00:01.000Z capture.failed\n", startLine + "2025-03-13T08:00:01.000Z capture.failed\n"},
        {"no break in the window", noBreak + " app.start\n", noBreak + " app.start\n"},
        {"only a start line", startLine, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The trimming happens in init, so each case needs a log that has not been initialised
        // yet.
        EventLog::resetForTesting();
        writeFile(current(), c.before);
        syncWait(EventLog::init());
        flush();
        EXPECT_EQ(readFile(current()), c.after);
    }
}

TEST_F(EventLogTest, RotatesWhenTheCountedSizeWouldPassTheLimit)
{
    writeFile(rotated(), "old rotated\n");
    // The file holds 262100 bytes. The new line adds 100 and its break, which would make 262201
    // and pass the limit, so the file is moved aside first and replaces the older rotated one.
    const QByteArray existing = QByteArray(262099, 'x') + "\n";
    writeFile(current(), existing);
    syncWait(EventLog::init());
    const QString prefix = kTime + QStringLiteral(" e ");
    EventLog::log(QStringLiteral("e"), QString(100 - prefix.size(), QLatin1Char('y')));
    flush();
    EXPECT_EQ(readFile(rotated()), existing);
    EXPECT_EQ(readFile(current()).size(), 101);
}

TEST_F(EventLogTest, SubmissionKeepsTheTailFromALineStart)
{
    QByteArray big;
    // Ends at exactly 200000 bytes, 2000 lines of 100. The last 131072 bytes would begin at offset
    // 68928, inside a line, so the text starts at the next line, 69000, and is 131000 bytes long.
    while (big.size() < 200000)
        big += QByteArray(99, 'z') + "\n";
    writeFile(current(), big);
    syncWait(EventLog::init());
    const auto text = syncWait(EventLog::readForSubmission());
    ASSERT_TRUE(text.has_value());
    // The two bounds and the remainder together allow only 131000.
    EXPECT_LT(text->size(), 131072);
    EXPECT_GT(text->size(), 131072 - 100);
    EXPECT_EQ(text->size() % 100, 0);
    EXPECT_TRUE(text->startsWith(QLatin1Char('z')));
}

TEST_F(EventLogTest, ErrorLineHasTypeFirstTextLineAndEightStackLines)
{
    syncWait(EventLog::init());
    QStringList stack;
    for (int i = 0; i < 20; ++i)
        stack << (i == 3 ? QStringLiteral("   ") : QStringLiteral("  #%1 frame").arg(i));
    EventLog::error(QStringLiteral("error.uncaught"), std::runtime_error("first\nsecond\nthird"), stack.join(QLatin1Char('\n')));
    // Here the type is given as text. Without a stack the line has no bar part, and the message is
    // cut from 300 letters to 200.
    EventLog::error(QStringLiteral("error.uncaught"), QStringLiteral("SqlException"), QString(300, QLatin1Char('q')));
    flush();
    const QStringList lines = QString::fromUtf8(readFile(current())).trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], kTime + QStringLiteral(" error.uncaught std::runtime_error: first | #0 frame; #1 frame; #2 frame; #4 frame; #5 frame; #6 frame; #7 frame; #8 frame"));
    EXPECT_EQ(lines[1], kTime + QStringLiteral(" error.uncaught SqlException: ") + QString(200, QLatin1Char('q')));
}
