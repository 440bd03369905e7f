/*
 * Turns timed runs into medians, ratios, verdicts and the printed table. timeIt() makes one
 * Timing, and callers collect these in the two sides of a Row. Medians and ratios are worked out
 * afresh on every call and never stored, so they follow the runs a row holds at that moment.
 * printProgress() shows one row as it finishes, and printTable() shows them all at the end.
 */
#include "bench_table.h"

#include <QFile>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace orvane::bench {

namespace {

// The clock adds up all threads of this process, so a run's CPU time can exceed its wall time.
// Work in child processes is not counted.
double cpuNowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Takes a copy because it sorts. An even count averages the middle two: 4, 1, 3, 2 gives (2 + 3) /
// 2 = 2.5. No values give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

QString milliseconds(double ms)
{
    if (ms >= 100)
        return QString::number(ms, 'f', 0) + QStringLiteral(" ms");
    if (ms >= 1)
        return QString::number(ms, 'f', 2) + QStringLiteral(" ms");
    return QString::number(ms * 1000, 'f', 0) + QStringLiteral(" µs");
}

// Longer text is kept whole, so it pushes the columns after it to the right.
QString padded(const QString &text, int width)
{
    return text.leftJustified(width, u' ');
}

} // namespace

Timing timeIt(const std::function<void()> &body)
{
    // The wall clock starts before the CPU clock and is read after it, so the wall time includes
    // the small cost of the CPU readings. A steady clock is not moved by changes to the system
    // time.
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuNowMs();
    body();
    const double cpu = cpuNowMs() - cpuStart;
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallStart;
    return Timing{wall.count(), cpu};
}

double Side::medianWall() const
{
    std::vector<double> values;
    for (const Timing &run : runs)
        values.push_back(run.wallMs);
    return median(values);
}

double Side::medianCpu() const
{
    std::vector<double> values;
    for (const Timing &run : runs)
        values.push_back(run.cpuMs);
    return median(values);
}

// Limits of 1.5 and 30 give "≤ 1.5×, < 30 ms".
QString Goal::text() const
{
    QStringList parts;
    if (maxRatio)
        parts.append(QStringLiteral("≤ %1×").arg(*maxRatio));
    if (maxProjectMs)
        parts.append(QStringLiteral("< %1 ms").arg(*maxProjectMs));
    return parts.isEmpty() ? QStringLiteral("(scaling)") : parts.join(QStringLiteral(", "));
}

// Below 1 the project is faster: 3 ms against 2 ms gives 1.5. A peer median of 0, as with no runs,
// gives 0 instead of a division by zero.
double Row::ratio() const
{
    const double peerMs = peer.medianWall();
    return peerMs > 0 ? project.medianWall() / peerMs : 0;
}

double Row::cpuRatio() const
{
    const double peerMs = peer.medianCpu();
    return peerMs > 0 ? project.medianCpu() / peerMs : 0;
}

// Judges wall-clock medians only, and every limit that is set must hold. The ratio limit is
// inclusive and the time limit is strict, as text() shows them: a ratio of exactly 1.5 meets 1.5,
// but a median of 30 ms misses 30.
std::optional<bool> Row::met() const
{
    if (!goal.maxRatio && !goal.maxProjectMs)
        return std::nullopt;
    bool ok = true;
    if (goal.maxRatio)
        ok = ok && ratio() <= *goal.maxRatio;
    if (goal.maxProjectMs)
        ok = ok && project.medianWall() < *goal.maxProjectMs;
    return ok;
}

QString loadAverages()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    // The averages are the first three fields; the process counts and last process id after them
    // are dropped.
    const QList<QByteArray> fields = file.readAll().split(' ');
    if (fields.size() < 3)
        return QStringLiteral("unknown");
    return QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2]);
}

void printProgress(const Row &row)
{
    std::printf("  %s: project %s, peer %s, ratio %.2f×\n", row.work.toUtf8().constData(),
                milliseconds(row.project.medianWall()).toUtf8().constData(),
                milliseconds(row.peer.medianWall()).toUtf8().constData(), row.ratio());
    // Output to a pipe or file is buffered, so without this the progress would appear late.
    std::fflush(stdout);
}

void printTable(const std::vector<Row> &rows, const QString &loadBefore, const QString &loadAfter)
{
    QString out;
    QTextStream stream(&out);
    // The length of the heading "work", the least this column can be.
    int workWidth = 4;
    for (const Row &row : rows)
        workWidth = std::max<int>(workWidth, int(row.work.size()));
    stream << "\n" << padded(QStringLiteral("work"), workWidth) << " | project  | peer     | ratio  | goal           | met\n";
    stream << QString(workWidth, u'-') << "-|----------|----------|--------|----------------|-----\n";
    for (const Row &row : rows) {
        QString ratio = QString::number(row.ratio(), 'f', 2) + u"×"_s;
        const std::optional<bool> met = row.met();
        stream << padded(row.work, workWidth) << " | " << padded(milliseconds(row.project.medianWall()), 8) << " | "
               << padded(milliseconds(row.peer.medianWall()), 8) << " | " << padded(ratio, 6) << " | "
               << padded(row.goal.text(), 14) << " | " << (met ? (*met ? "yes" : "NO") : "-") << "\n";
        // The goal and met cells stay blank here, since goals are not judged on CPU time.
        if (row.showCpu) {
            stream << padded(QStringLiteral("  (CPU time)"), workWidth) << " | "
                   << padded(milliseconds(row.project.medianCpu()), 8) << " | "
                   << padded(milliseconds(row.peer.medianCpu()), 8) << " | "
                   << padded(QString::number(row.cpuRatio(), 'f', 2) + u"×"_s, 6) << " |                |\n";
        }
    }
    stream << "\nMedians of interleaved runs (runs per row in the notes).\n";
    for (const Row &row : rows) {
        if (!row.note.isEmpty())
            stream << "- " << row.work << ": " << row.note << "\n";
    }
    stream << "Load average (1, 5, 15 min) before: " << loadBefore << "; after: " << loadAfter << "; "
           << QThread::idealThreadCount() << " processors.\n";
    stream.flush();
    std::fputs(out.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace orvane::bench
