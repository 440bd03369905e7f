/*
 * Keeps a text log of one line per event in a current file and one rotated file, written by a
 * single background thread. Lines logged before init has finished wait in memory; init opens the
 * folder on the writer thread and then queues them in order. Later lines are queued directly.
 * Reading for submission goes through the same queue, so it sees the lines queued before it. A
 * failed opening or write sets a shared flag that stops both writing and reading, and errors are
 * swallowed so that logging never disturbs its caller.
 */
#include "core/app/event_log.h"

#include "core/app/app_folders.h"
#include "platform/text/trim.h"
#include "platform/time/clock.h"
#include "platform/time/time_text.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cxxabi.h>
#include <deque>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace orvane {

namespace {

constexpr int kMaxLineLength = 1024;
constexpr int kMaxBufferedLines = 128;
constexpr qint64 kRotateAt = 262144;
constexpr qint64 kStartLineWindow = 4096;
// Counted in QString characters, not in bytes, as are the line and error text limits.
constexpr int kMaxSubmission = 131072;
constexpr int kMaxErrorText = 200;
constexpr int kMaxStackLines = 8;

const QString kCurrentName = QStringLiteral("orvane-events.log");
const QString kRotatedName = QStringLiteral("orvane-events.1.log");

// What the writer thread owns. Only the writer touches folder and size once init has queued.
struct WriterState {
    std::mutex mutex;
    // Empty until openOnWriter has succeeded; writing and reading both take an empty folder as
    // "not open".
    QString folder;
    qint64 runningSize = 0;
};

// UI-thread state: the pre-init buffer and whether init has finished.
struct State {
    // Atomic because the writer thread sets it after a failed write while log and
    // readForSubmission test it without a lock.
    std::atomic<bool> disabled{false};
    bool ready = false;
    std::deque<QString> buffer;
    WriterState writer;
};

State &state()
{
    static State s;
    return s;
}

// One thread, so queued steps run one after the other in the order they were queued.
QThreadPool &writerPool()
{
    static QThreadPool *pool = [] {
        // The pool is never deleted, so no static destructor waits for its thread at exit. The
        // negative expiry keeps the one thread alive between lines.
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

QString foldLineBreaks(const QString &detail)
{
    // A run of breaks becomes one space, so "a\r\n\r\nb" gives "a b". Reading and start-line
    // removal both rely on one event being one line.
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QString folded = detail;
    folded.replace(breaks, QStringLiteral(" "));
    return folded;
}

QString formatLine(const QString &event, const QString &detail)
{
    // The pattern in dropUneventfulStartLine depends on this layout: time, one space, event name.
    // Change both together.
    QString line = isoUtcText(Clock::current().nowMicros()) + QLatin1Char(' ') + event;
    if (!detail.isEmpty())
        line += QLatin1Char(' ') + foldLineBreaks(detail);
    if (line.size() > kMaxLineLength)
        line.truncate(kMaxLineLength);
    return line;
}

// Runs on the writer thread.
void writeLine(const QString &line)
{
    auto &s = state();
    if (s.disabled.load())
        return;
    std::lock_guard lock(s.writer.mutex);
    if (s.writer.folder.isEmpty())
        return;
    const qint64 increment = line.size() + 1;
    const QString current = s.writer.folder + QLatin1Char('/') + kCurrentName;
    // The check comes before the write, so the counter never passes the limit through an append to
    // a filled file. At 262100 a line of 43 characters adds 44 and still fits at 262144; one of 44
    // characters rotates first.
    if (s.writer.runningSize + increment > kRotateAt) {
        const QString rotated = s.writer.folder + QLatin1Char('/') + kRotatedName;
        // QFile::rename does not overwrite an existing file, so the older rotated log has to go
        // first. At most two files remain.
        QFile::remove(rotated);
        if (QFile::exists(current))
            QFile::rename(current, rotated);
        s.writer.runningSize = 0;
    }
    QFile file(current);
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    // A failed open or a short write disables the log, so later queued lines return at once
    // instead of retrying.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size()) {
        s.disabled.store(true);
        return;
    }
    s.writer.runningSize += increment;
}

void enqueue(const QString &line)
{
    writerPool().start([line] { writeLine(line); });
}

// A previous run that logged nothing after its start line leaves no line behind. Works on the
// last 4096 bytes, one byte per character, so positions are byte offsets. Returns the new length.
qint64 dropUneventfulStartLine(const QString &path)
{
    QFile file(path);
    const qint64 length = file.size();
    try {
        // Only the tail is read, which keeps start-up cheap for a large log.
        const qint64 windowStart = length > kStartLineWindow ? length - kStartLineWindow : 0;
        if (!file.open(QIODevice::ReadOnly) || !file.seek(windowStart))
            return length;
        const QByteArray window = file.readAll();
        file.close();
        // Trailing breaks are skipped so that the search finds the last line with content. For "T1
        // note.saved\nT2 app.start\n" end is 26, the break before it is at 13 and the line starts
        // at 14, so the file is cut to 14 bytes and keeps the first line whole.
        qsizetype end = window.size();
        while (end > 0 && (window[end - 1] == '\n' || window[end - 1] == '\r'))
            --end;
        if (end == 0)
            return length;
        const qsizetype lastBreak = window.lastIndexOf('\n', end - 1);
        // Without a break in a partial window the line began before the window, so its start is
        // unknown and the file is left alone.
        if (lastBreak < 0 && windowStart != 0)
            return length;
        const qsizetype lineStart = lastBreak < 0 ? 0 : lastBreak + 1;
        const QString lastLine = QString::fromLatin1(window.mid(lineStart, end - lineStart));
        static const QRegularExpression startLine(QStringLiteral("^\\S+ app\\.start(\\s|$)"));
        if (!startLine.match(lastLine).hasMatch())
            return length;
        const qint64 newLength = windowStart + lineStart;
        if (!QFile(path).resize(newLength))
            return length;
        return newLength;
    } catch (...) {
        return length;
    }
}

// Runs on the writer thread; returns whether the log may write.
bool openOnWriter()
{
    auto &s = state();
    try {
        const QString folder = appSupportDir();
        if (!QFileInfo(folder).isDir())
            return false; // "log directory missing"
        const QString current = folder + QLatin1Char('/') + kCurrentName;
        // The size carries over from the previous run, so rotation counts what is already in the
        // file.
        qint64 size = QFileInfo::exists(current) ? QFileInfo(current).size() : 0;
        if (size > 0)
            size = dropUneventfulStartLine(current);
        std::lock_guard lock(s.writer.mutex);
        // Published only after the start-line cleanup; if anything throws before this, the folder
        // stays empty.
        s.writer.folder = folder;
        s.writer.runningSize = size;
        return true;
    } catch (...) {
        return false;
    }
}

std::optional<QString> readOnWriter()
{
    auto &s = state();
    try {
        // Tested again here, since a write queued ahead of this read may have disabled the log
        // meanwhile.
        if (s.disabled.load())
            return std::nullopt;
        QString folder;
        {
            std::lock_guard lock(s.writer.mutex);
            folder = s.writer.folder;
        }
        if (folder.isEmpty())
            return std::nullopt;
        QString text;
        // Rotated file first, so the joined text runs from oldest to newest. A missing file is
        // skipped, but one that cannot be opened gives up the whole read.
        for (const auto &name : {kRotatedName, kCurrentName}) {
            QFile file(folder + QLatin1Char('/') + name);
            if (file.exists()) {
                if (!file.open(QIODevice::ReadOnly))
                    return std::nullopt;
                text += QString::fromUtf8(file.readAll());
            }
        }
        if (trimWs(text).isEmpty())
            return std::nullopt;
        if (text.size() > kMaxSubmission) {
            // Keeps the newest part. The cut usually lands inside a line, so the text up to the
            // first break is dropped too, unless that break is the last character and nothing
            // would remain.
            text = text.right(kMaxSubmission);
            const auto firstBreak = text.indexOf(QLatin1Char('\n'));
            if (firstBreak >= 0 && firstBreak != text.size() - 1)
                text = text.mid(firstBreak + 1);
        }
        return text;
    } catch (...) {
        return std::nullopt;
    }
}

QString typeNameOf(const std::exception &error)
{
    // typeid on a reference to a polymorphic class gives the thrown object's real type, not
    // std::exception. The demangled text is allocated with malloc, hence std::free; if demangling
    // fails the raw name is used.
    const char *mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

} // namespace

QCoro::Task<void> EventLog::init()
{
    auto &s = state();
    bool ok = false;
    try {
        auto opened = QtConcurrent::run(&writerPool(), openOnWriter);
        ok = co_await opened;
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        s.disabled.store(true);
        s.buffer.clear();
    }
    // Nothing suspends from here to the end, so the buffered lines are queued before any line that
    // the same thread logs later.
    s.ready = true;
    if (!s.disabled.load()) {
        for (const auto &line : s.buffer)
            enqueue(line);
    }
    s.buffer.clear();
}

void EventLog::log(const QString &event, const QString &detail)
{
    try {
        auto &s = state();
        // Formatted at once, so the time in the line is that of the call and not of the later
        // write.
        const QString line = formatLine(event, detail);
        if (s.disabled.load())
            return;
        if (s.ready) {
            enqueue(line);
            return;
        }
        // When the buffer is full the oldest line makes room: the 129th early line pushes out the
        // first.
        if (s.buffer.size() >= kMaxBufferedLines)
            s.buffer.pop_front();
        s.buffer.push_back(line);
    } catch (...) {
    }
}

QString EventLog::describeError(const QString &typeName, const QString &text, const QString &stack)
{
    // Only the first line of the text is kept. Type "E", text "bad\nmore" and stack "a\n\nb" give
    // "E: bad | a; b". Blank stack lines do not count towards the limit of eight, and formatLine
    // may still shorten the whole.
    QString first = text.section(QLatin1Char('\n'), 0, 0);
    if (first.size() > kMaxErrorText)
        first.truncate(kMaxErrorText);
    QString detail = typeName + QStringLiteral(": ") + first;
    if (!stack.isEmpty()) {
        QStringList kept;
        for (const auto &line : stack.split(QLatin1Char('\n'))) {
            const QString trimmed = trimWs(line);
            if (trimmed.isEmpty())
                continue;
            kept.append(trimmed);
            if (kept.size() == kMaxStackLines)
                break;
        }
        if (!kept.isEmpty())
            detail += QStringLiteral(" | ") + kept.join(QStringLiteral("; "));
    }
    return detail;
}

void EventLog::error(const QString &event, const std::exception &error, const QString &stack)
{
    try {
        // The parameter `error` hides the function of the same name, so the overload is called
        // through the class.
        EventLog::error(event, typeNameOf(error), QString::fromUtf8(error.what()), stack);
    } catch (...) {
    }
}

void EventLog::error(const QString &event, const QString &typeName, const QString &text, const QString &stack)
{
    try {
        log(event, describeError(typeName, text, stack));
    } catch (...) {
    }
}

QCoro::Task<std::optional<QString>> EventLog::readForSubmission()
{
    try {
        if (state().disabled.load())
            co_return std::nullopt;
        // Queued behind pending lines on the single writer thread, so those are written before the
        // files are read.
        auto read = QtConcurrent::run(&writerPool(), readOnWriter);
        co_return co_await read;
    } catch (...) {
        co_return std::nullopt;
    }
}

void EventLog::resetForTesting()
{
    // Drains the queue first; otherwise a line still waiting could run against the state cleared
    // below.
    writerPool().waitForDone();
    auto &s = state();
    s.disabled.store(false);
    s.ready = false;
    s.buffer.clear();
    std::lock_guard lock(s.writer.mutex);
    s.writer.folder.clear();
    s.writer.runningSize = 0;
}

bool EventLog::isDisabled()
{
    return state().disabled.load();
}

} // namespace orvane
