#pragma once

#include "bench_table.h"

#include <QString>

namespace orvane::bench {

/// Paths of the start-up probes and of the app library, compiled in by the build.
struct StartupPrograms {
    QString hostProbe;
    QString bareProbe;
    QString appLibrary;
};

/// Start to first frame: the host starting libapp.so against a bare Qt Quick window, each a fresh
/// process, with private home and XDG folders in `folder`.
Row measureStartup(const QString &folder, const StartupPrograms &programs, int runs);

} // namespace orvane::bench
