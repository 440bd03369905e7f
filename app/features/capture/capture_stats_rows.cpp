/*
 * Turns one capture's statistics into the texts of the panel. captureStatsRows appends the lines
 * in display order and formats each number on the way; captureStatsRowsForView repackages that
 * same list as maps, so order and wording are decided in one place. A measurement that is missing
 * either shows a dash or drops its line, depending on the line.
 */
#include "features/capture/capture_stats_rows.h"

#include "features/capture/duration_text.h"

#include <QVariantMap>

#include <cmath>

namespace orvane {

namespace {

const QString kDash = QStringLiteral("\u2014");

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

QString formatStatsMs(qint64 ms)
{
    // Below a second the count is shown as it is: 999 reads 999ms, while 1000 reads 1.0s.
    if (ms < 1000)
        return QString::number(ms) + QStringLiteral("ms");
    // The cut between seconds and minutes goes by the rounded seconds, so 59.5 s reads 1m 0s
    // rather than 60.0s.
    const auto seconds = qint64(std::llround(double(ms) / 1000.0));
    if (seconds < 60)
        return fixed(double(ms) / 1000.0, 1) + u's';
    // Minutes are not split into hours: 3725000 ms is 3725 s and reads 62m 5s.
    return QString::number(seconds / 60) + QStringLiteral("m ") + QString::number(seconds % 60) + u's';
}

QString formatStatsDuration(double seconds)
{
    // Rounds first because formatDuration cuts fractions off: 186.6 becomes 187 s and reads 03:07,
    // where cutting alone would give 03:06. A negative length counts as 0.
    return formatDuration(std::chrono::seconds(std::llround(std::max(0.0, seconds))));
}

QList<CaptureStatsRow> captureStatsRows(const CaptureStats &stats)
{
    using Kind = CaptureStatsRow::Kind;
    const bool cloud = stats.isCloud();
    QList<CaptureStatsRow> rows;
    // These helpers append to `rows` as they are called, so the order of the calls below is the
    // order on the panel.
    const auto section = [&](const QString &name) { rows.append({Kind::section, name.toUpper(), {}}); };
    const auto row = [&](const QString &label, const QString &value) { rows.append({Kind::row, label, value}); };
    const auto indented = [&](const QString &label, const QString &value) {
        rows.append({Kind::indented, label, value});
    };

    section(QStringLiteral("Models"));
    row(QStringLiteral("Transcription"), stats.asrModelLabel() + QStringLiteral(" \u00B7 ") + stats.asrBackend);
    row(QStringLiteral("Formatting"), stats.formatModel + QStringLiteral(" \u00B7 ") + stats.formatBackend);

    section(QStringLiteral("Audio"));
    row(QStringLiteral("Length"), formatStatsDuration(stats.audioSeconds));
    // A cloud capture gets a dash in place of the count; otherwise 12 segments with a target of 30
    // read "12 · 30s target".
    row(QStringLiteral("Segments"), cloud ? kDash
                                          : QString::number(stats.segmentCount) + QStringLiteral(" \u00B7 ")
                                                + QString::number(stats.segmentTargetSeconds)
                                                + QStringLiteral("s target"));
    row(QStringLiteral("Transcript"), QString::number(stats.transcriptChars) + QStringLiteral(" chars"));

    section(QStringLiteral("Timing"));
    // At 0 the line is left out rather than shown as 0ms; the upload lines below follow the same
    // rule.
    if (stats.prepMs > 0)
        row(QStringLiteral("Prep"), formatStatsMs(stats.prepMs));
    if (stats.uploadBytes > 0)
        row(QStringLiteral("Upload size"), CaptureStats::formatBytes(stats.uploadBytes));
    if (stats.uploadMs > 0) {
        QString value = formatStatsMs(stats.uploadMs);
        if (stats.uploadBytes > 0) {
            // One MB is 1048576 bytes here: 5242880 bytes in 2000 ms is 5 MB over 2 s and reads
            // 2.50 MB/s. The enclosing test on uploadMs keeps the divisor above 0.
            const double rate = double(stats.uploadBytes) / 1048576.0 / (double(stats.uploadMs) / 1000.0);
            value += QStringLiteral(" \u00B7 ") + fixed(rate, 2) + QStringLiteral(" MB/s");
        }
        row(QStringLiteral("Upload time"), value);
    }
    row(QStringLiteral("Transcription (total)"), formatStatsMs(stats.transcriptionMs));
    // Sums the phases first and formats once, so rounding happens only on the total: 1200, 3000
    // and 800 ms read 5.0s.
    row(QStringLiteral("Post-record (total)"), formatStatsMs(stats.tailDrainMs + stats.structureMs + stats.summarizeMs));
    indented(QStringLiteral("Tail transcription"), cloud ? kDash : formatStatsMs(stats.tailDrainMs));
    indented(QStringLiteral("Shaping"), formatStatsMs(stats.structureMs));
    indented(QStringLiteral("Summarizing"), formatStatsMs(stats.summarizeMs));
    row(QStringLiteral("Output"), QString::number(stats.outputChars) + QStringLiteral(" chars"));
    // Only shaping and summarizing count as generation, not the tail transcription. 1500
    // characters in 3000 + 2000 ms read 300.0 chars/s; with no generation time there is nothing to
    // divide by and the line is dropped.
    const qint64 generationMs = stats.structureMs + stats.summarizeMs;
    if (generationMs > 0) {
        row(QStringLiteral("Output speed"),
            fixed(double(stats.outputChars) / (double(generationMs) / 1000.0), 1) + QStringLiteral(" chars/s"));
    }
    if (stats.totalMs > 0)
        row(QStringLiteral("Total (end-to-end)"), formatStatsMs(stats.totalMs));
    // Processing time per second of audio, so lower is faster: 90000 ms for 180 s of audio reads
    // 0.50× realtime. Without an audio length the ratio has no divisor.
    if (stats.audioSeconds > 0 && stats.totalMs > 0) {
        row(QStringLiteral("Speed"),
            fixed((double(stats.totalMs) / 1000.0) / stats.audioSeconds, 2) + QStringLiteral("\u00D7 realtime"));
    }

    section(QStringLiteral("Device"));
    row(QStringLiteral("Model"), stats.deviceModel.value_or(kDash));
    row(QStringLiteral("OS"), stats.androidVersion.value_or(kDash));
    row(QStringLiteral("Battery used"),
        stats.batteryConsumedPct ? QString::number(*stats.batteryConsumedPct) + u'%' : kDash);
    row(QStringLiteral("Max battery temp"),
        stats.maxBatteryTempC ? fixed(*stats.maxBatteryTempC, 1) + QStringLiteral("\u00B0C") : kDash);
    // Unlike the device lines above, which show a dash for a missing value, this one disappears.
    if (stats.peakMemoryBytes)
        row(QStringLiteral("Peak memory"), CaptureStats::formatBytes(*stats.peakMemoryBytes));

    // The heading depends on the same test as the paragraph, so an empty list leaves no bare
    // section behind.
    if (!stats.chunkMs.isEmpty()) {
        section(QStringLiteral("Per-chunk ASR (ms)"));
        QStringList chunks;
        for (const qint64 ms : stats.chunkMs)
            chunks << QString::number(ms);
        rows.append({Kind::paragraph, {}, chunks.join(QStringLiteral(", "))});
    }
    return rows;
}

QVariantList captureStatsRowsForView(const CaptureStats &stats)
{
    QVariantList list;
    for (const CaptureStatsRow &row : captureStatsRows(stats)) {
        QString kind;
        // The names are what the QML list receives, so renaming one means changing the QML as
        // well. There is no default case: a Kind added without a name here would reach the view
        // with an empty "kind".
        switch (row.kind) {
        case CaptureStatsRow::Kind::section:
            kind = QStringLiteral("section");
            break;
        case CaptureStatsRow::Kind::row:
            kind = QStringLiteral("row");
            break;
        case CaptureStatsRow::Kind::indented:
            kind = QStringLiteral("indented");
            break;
        case CaptureStatsRow::Kind::paragraph:
            kind = QStringLiteral("paragraph");
            break;
        }
        list.append(QVariantMap{{QStringLiteral("kind"), kind},
                                {QStringLiteral("label"), row.label},
                                {QStringLiteral("value"), row.value}});
    }
    return list;
}

} // namespace orvane
