#pragma once

// The lines of the capture statistics panel: section headings, label and value rows, and the
// per-chunk paragraph, worked out from one capture's statistics so that the panel only lays them
// out.
//
//   for (const CaptureStatsRow &row : captureStatsRows(stats)) ...

#include "core/data/notes/capture_stats.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace orvane {

struct CaptureStatsRow {
    enum class Kind { section, row, indented, paragraph };
    Kind kind = Kind::row;
    /// The heading (upper case) of a section; the label of a row; empty for the paragraph.
    QString label;
    /// The value of a row; the text of the paragraph.
    QString value;

    bool operator==(const CaptureStatsRow &) const = default;
};

/// A processing time: "850ms", "12.3s", "2m 5s".
QString formatStatsMs(qint64 ms);
/// An audio length in seconds, to the nearest second: "03:07", "1:03:07".
QString formatStatsDuration(double seconds);

/// The panel's lines, in order.
QList<CaptureStatsRow> captureStatsRows(const CaptureStats &stats);
/// The same as maps with "kind" ("section", "row", "indented", "paragraph"), "label" and "value",
/// for the panel's list.
QVariantList captureStatsRowsForView(const CaptureStats &stats);

} // namespace orvane
