/*
 * Times the start of two probe programs from outside. Each run launches a fresh process, takes the
 * monotonic time just before the launch and subtracts it from the time the probe prints at its
 * first frame. Both probes get the same environment and swap order from round to round. A probe
 * that hangs or prints something else ends the measurement with an exception.
 */
#include "startup_row.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <stdexcept>
#include <ctime>

namespace orvane::bench {

namespace {

// Two rounds, one in each order, so both programs have run before a timing counts.
constexpr int kWarmup = 2;

struct FirstFrame {
    double ms = 0;
    int libraries = 0;
};

// The probes read the same clock. It is shared by all processes of the system, so times taken in
// two processes can be subtracted.
long long monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Both probes start alike: the same private folders, and without a display the offscreen
// platform with the software renderer (the offscreen platform has no OpenGL).
QProcessEnvironment probeEnvironment(const QString &folder)
{
    // Starts from the caller's environment and replaces just the entries below, so library paths
    // and display settings carry over.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QDir home(folder);
    home.mkpath(QStringLiteral("config"));
    home.mkpath(QStringLiteral("data"));
    home.mkpath(QStringLiteral("cache"));
    environment.insert(QStringLiteral("HOME"), home.absolutePath());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    if (!environment.contains(QStringLiteral("DISPLAY")) && !environment.contains(QStringLiteral("WAYLAND_DISPLAY"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    }
    return environment;
}

FirstFrame runProbe(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Keeps warnings written to standard error out of the output parsed below.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Taken before the launch, so creating the process and loading its libraries count as part of
    // the start.
    const long long start = monotonicNanoseconds();
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to end before the QProcess object is destroyed.
        process.waitForFinished();
        throw std::runtime_error("a start-up probe did not show its first frame within a minute: " +
                                 program.toStdString());
    }
    const QByteArray out = process.readAllStandardOutput();
    // A good line splits into four fields, such as "first-frame 5250000000 libraries 120". With a
    // start of 5000000000 that gives 250 ms and 120 libraries.
    const QList<QByteArray> fields = out.trimmed().split(' ');
    if (process.exitCode() != 0 || fields.size() < 4 || fields[0] != "first-frame") {
        throw std::runtime_error("a start-up probe failed: " + program.toStdString() + ": " +
                                 process.readAllStandardError().left(2000).toStdString());
    }
    return FirstFrame{double(fields[1].toLongLong() - start) / 1e6, fields[3].toInt()};
}

} // namespace

Row measureStartup(const QString &folder, const StartupPrograms &programs, int runs)
{
    const QProcessEnvironment environment = probeEnvironment(folder);
    Row row;
    row.work = QStringLiteral("start to first frame (bare Qt Quick window)");
    row.goal.maxRatio = 2.0;
    int hostLibraries = 0;
    int bareLibraries = 0;
    for (int i = 0; i < kWarmup + runs; ++i) {
        const auto host = [&] { return runProbe(programs.hostProbe, {programs.appLibrary}, environment); };
        const auto bare = [&] { return runProbe(programs.bareProbe, {}, environment); };
        FirstFrame project;
        FirstFrame peer;
        if (i % 2 == 0) {
            project = host();
            peer = bare();
        } else {
            peer = bare();
            project = host();
        }
        if (i < kWarmup)
            continue;
        // The second value is CPU time, which is not measured for a child process here.
        row.project.runs.push_back(Timing{project.ms, 0});
        row.peer.runs.push_back(Timing{peer.ms, 0});
        // Overwritten in each counted round, so the note shows the counts of the last one.
        hostLibraries = project.libraries;
        bareLibraries = peer.libraries;
    }
    row.note = QStringLiteral("%1 runs each; shared libraries mapped at the first frame: %2 (host with the app), %3 "
                              "(bare window); platform %4")
                   .arg(runs)
                   .arg(hostLibraries)
                   .arg(bareLibraries)
                   .arg(environment.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default")));
    // The note says "default" when neither the caller nor probeEnvironment chose a platform.
    return row;
}

} // namespace orvane::bench
