#pragma once

// Timing helpers and the printed table of the store speed benchmark. Every row runs the project
// and its peer in turns (project first on even runs, peer first on odd ones) and reports medians.

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace orvane::bench {

/// Wall-clock and process CPU time of one run, in milliseconds.
struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

/// Measures `body` on the calling thread.
Timing timeIt(const std::function<void()> &body);

/// The runs of one side of a row.
struct Side {
    std::vector<Timing> runs;
    double medianWall() const;
    double medianCpu() const;
};

/// The goal of a row: a ratio limit, an absolute limit on the project's median, or both.
struct Goal {
    std::optional<double> maxRatio;
    std::optional<double> maxProjectMs;
    QString text() const;
};

/// One line of the table.
struct Row {
    QString work;
    Side project;
    Side peer;
    Goal goal;
    /// Report the CPU ratio next to the wall-clock one.
    bool showCpu = false;
    /// Extra facts printed under the table (match counts, libraries loaded…).
    QString note;

    double ratio() const;
    double cpuRatio() const;
    /// Whether the row meets its goal; none for a row without one (a scaling row).
    std::optional<bool> met() const;
};

/// The machine's load averages, "1.23 2.34 3.45" from /proc/loadavg.
QString loadAverages();

/// Prints the table and the notes of `rows` to standard output.
void printTable(const std::vector<Row> &rows, const QString &loadBefore, const QString &loadAfter);

/// Prints one finished row at once, so that a long run shows its progress.
void printProgress(const Row &row);

} // namespace orvane::bench
