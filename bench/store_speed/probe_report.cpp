/*
 * Measures a probe's start from the inside: when the window swaps its first frame, one line with
 * the time and the library count goes to standard output and the process ends.
 */
#include "probe_report.h"

#include <QFile>
#include <QQuickWindow>
#include <QSet>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace orvane::bench {

namespace {

// A library is mapped in several segments, each on its own line, so the set counts its path once.
// Returns -1 if the map cannot be read.
int mappedLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArray path = line.mid(slash);
        if (path.contains(".so"))
            libraries.insert(path);
    }
    return int(libraries.size());
}

} // namespace

void reportFirstFrame(QQuickWindow *window)
{
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long long nanoseconds = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
            std::printf("first-frame %lld libraries %d\n", nanoseconds, mappedLibraries());
            std::fflush(stdout);
            // _Exit skips destructors and does not promise to flush stdio, hence the explicit
            // flush before it.
            std::_Exit(0);
        },
        Qt::DirectConnection);
}

} // namespace orvane::bench
