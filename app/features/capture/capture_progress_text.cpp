/*
 * Turns raw capture numbers into the headings, sublines and bar fills that QML binds to. Byte
 * counts, segment numbers and durations first pass through whole(), while the encoding progress
 * stays a double. No method keeps state, so a result depends on its arguments alone.
 */
#include "features/capture/capture_progress_text.h"

#include "core/data/notes/capture_stats.h"
#include "features/capture/capture_state.h"
#include "features/capture/duration_text.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

// Byte counts and indices arrive from QML as numbers; the state holds them as integers.
qint64 whole(double value)
{
    // NaN and infinity become 0; other values are cut toward zero, so 7.9 gives 7.
    return std::isfinite(value) ? qint64(value) : 0;
}

std::optional<double> uploadProgress(double uploadedBytes, double totalBytes)
{
    // A throwaway state carries just the two counts, so the fraction, and whether there is one
    // yet, follows CaptureState's own rule.
    CaptureState state;
    state.uploadedBytes = whole(uploadedBytes);
    state.uploadTotalBytes = whole(totalBytes);
    return state.uploadProgress();
}

} // namespace

CaptureProgressText::CaptureProgressText(QObject *parent)
    : QObject(parent)
{
}

QString CaptureProgressText::heading(const QString &title, std::optional<double> fraction)
{
    if (!fraction)
        return title + u"…"_s;
    // lround goes to the nearest percent: 0.314 gives 31, and 0.996 already gives 100.
    return title + u" · "_s + QString::number(std::lround(*fraction * 100.0)) + u'%';
}

QString CaptureProgressText::duration(double ms) const
{
    return formatDuration(std::chrono::milliseconds(whole(ms)));
}

QString CaptureProgressText::uploadHeading(double uploadedBytes, double totalBytes) const
{
    return heading(u"Uploading audio"_s, uploadProgress(uploadedBytes, totalBytes));
}

double CaptureProgressText::uploadFraction(double uploadedBytes, double totalBytes) const
{
    return uploadProgress(uploadedBytes, totalBytes).value_or(0.0);
}

QString CaptureProgressText::uploadSubline(double uploadedBytes, double totalBytes) const
{
    if (whole(totalBytes) < 1)
        return u"Preparing upload…"_s;
    return CaptureStats::formatBytes(whole(uploadedBytes)) + u" of "_s + CaptureStats::formatBytes(whole(totalBytes));
}

QString CaptureProgressText::encodeHeading(double encodeProgress) const
{
    return heading(u"Saving recording"_s, encodeProgress > 0 ? std::optional<double>(encodeProgress) : std::nullopt);
}

double CaptureProgressText::encodeFraction(double encodeProgress) const
{
    // NaN fails the comparison too, so it gives 0 and does not reach the clamp.
    return encodeProgress > 0 ? std::clamp(encodeProgress, 0.0, 1.0) : 0.0;
}

QString CaptureProgressText::encodeSubline(bool savingForLater, double elapsedMs) const
{
    if (savingForLater)
        return u"Saving for later"_s;
    return duration(elapsedMs) + u" recorded"_s;
}

int CaptureProgressText::segmentsDone(double chunkIndex, double chunkTotal) const
{
    // std::clamp needs its lower bound not to exceed the upper one, so a negative total is raised
    // to 0 first. Index 9 of 8 then gives 8, and index 2 of -3 gives 0.
    const qint64 total = std::max<qint64>(0, whole(chunkTotal));
    return int(std::clamp<qint64>(whole(chunkIndex), 0, total));
}

double CaptureProgressText::segmentFraction(double chunkIndex, double chunkTotal) const
{
    const qint64 total = whole(chunkTotal);
    // Keeps the division below away from a zero or negative total.
    if (total < 1)
        return 0.0;
    return double(segmentsDone(chunkIndex, chunkTotal)) / double(total);
}

QString CaptureProgressText::segmentCaption(double chunkIndex, double chunkTotal) const
{
    return u"Completed "_s + QString::number(segmentsDone(chunkIndex, chunkTotal)) + u" of "_s
        + QString::number(std::max<qint64>(0, whole(chunkTotal))) + u" segments…"_s;
}

} // namespace orvane
