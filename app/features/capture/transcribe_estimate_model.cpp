/*
 * Derives a progress bar's fill, caption and sweep from a stopwatch and the estimate of the
 * current phase. The setters take barKey() before they change a field and hand it to changed(),
 * which compares it with the new key to decide whether the clock restarts. The ticker only
 * announces frames; the values are computed from the clock when read, so a late tick does not slow
 * the bar.
 */
#include "features/capture/transcribe_estimate_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

constexpr std::chrono::milliseconds kFrame{16};

// NaN and infinity become 0, which counts as no estimate. Fractions are cut off, so 1500.2 after
// 1500.9 is no change.
qint64 whole(double value)
{
    return std::isfinite(value) ? qint64(value) : 0;
}

} // namespace

TranscribeEstimateModel::TranscribeEstimateModel(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    m_ticker = Timers::current().periodic(kFrame, this, [this] { Q_EMIT frameChanged(); });
}

void TranscribeEstimateModel::setPreparing(bool preparing)
{
    if (m_preparing == preparing)
        return;
    const QString before = barKey();
    m_preparing = preparing;
    changed(before);
}

void TranscribeEstimateModel::setPrepEstimateMs(double ms)
{
    if (m_prepEstimateMs == whole(ms))
        return;
    const QString before = barKey();
    m_prepEstimateMs = whole(ms);
    changed(before);
}

void TranscribeEstimateModel::setTranscribeEstimateMs(double ms)
{
    if (m_transcribeEstimateMs == whole(ms))
        return;
    const QString before = barKey();
    m_transcribeEstimateMs = whole(ms);
    changed(before);
}

void TranscribeEstimateModel::changed(const QString &keyBefore)
{
    // A new bar starts its clock at 0; an estimate of the other phase changing leaves it alone.
    if (barKey() != keyBefore) {
        m_clock.reset();
        m_clock.start();
    }
    Q_EMIT barChanged();
    Q_EMIT frameChanged();
}

QString TranscribeEstimateModel::heading() const
{
    return m_preparing ? u"Preparing audio…"_s : u"Transcribing raw audio…"_s;
}

QString TranscribeEstimateModel::barKey() const
{
    return (m_preparing ? u"prep-"_s : u"est-"_s) + QString::number(estimateMs());
}

double TranscribeEstimateModel::fraction() const
{
    return fractionAt(estimateMs(), m_clock.elapsedMs());
}

QString TranscribeEstimateModel::caption() const
{
    return captionAt(estimateMs(), m_clock.elapsedMs());
}

// The segment travels its own width further than the bar, entering from beyond the left edge and
// leaving past the right: 0 ms gives -0.32, 700 ms gives 0.5 * 1.32 - 0.32 = 0.34.
double TranscribeEstimateModel::sweepStartAt(qint64 elapsedMs)
{
    const double phase = double(elapsedMs % kSweepMs) / kSweepMs;
    return phase * (1.0 + kSweepWidth) - kSweepWidth;
}

QString TranscribeEstimateModel::captionAt(qint64 estimateMs, qint64 elapsedMs)
{
    if (estimateMs < 1)
        return u"This can take a moment…"_s;
    // Rounds up, so a started second still counts: 12000 - 500 ms is 11.5 s and reads 12.
    const auto remaining = qint64(std::ceil(double(estimateMs - elapsedMs) / 1000.0));
    if (remaining < 1)
        return u"Almost done…"_s;
    return u"~"_s + QString::number(remaining) + u"s remaining"_s;
}

double TranscribeEstimateModel::fractionAt(qint64 estimateMs, qint64 elapsedMs)
{
    if (estimateMs < 1)
        return 0.0;
    return std::clamp(double(elapsedMs) / double(estimateMs), 0.0, kMaxFraction);
}

} // namespace orvane
