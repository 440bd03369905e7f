/*
 * Fills one frame record from a stopwatch on a 16 ms timer. Each tick works out the breath and the
 * blend afresh from the elapsed time, while the levels carry over between frames and move a share
 * of the way to their targets.
 */
#include "features/capture/orb_model.h"

#include <QEasingCurve>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane {

namespace {

constexpr std::chrono::milliseconds kFrame{16};

} // namespace

OrbModel::OrbModel(bool active, QObject *parent)
    : QObject(parent)
    , m_active(active)
    , m_mixFrom(active ? 1.0 : 0.0)
    , m_mixTarget(m_mixFrom)
{
    m_clock.start();
    m_frame.mix = easeInOut(m_mixFrom);
    m_ticker = Timers::current().periodic(kFrame, this, [this] { tick(); });
}

double OrbModel::easeFactor(double dtMs)
{
    // A 16 ms step covers about 16 % of the remaining way: 1 - exp(-0.016 / 0.09).
    return 1.0 - std::exp(-(dtMs / 1000.0) / kTimeConstant);
}

double OrbModel::easeInOut(double t)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

void OrbModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // From wherever the blend is now, at the speed of a whole run.
    const qint64 now = m_clock.elapsedMs();
    // Depends on the old target and start time, so it has to run before both are replaced below.
    m_mixFrom = mixValueAt(now);
    m_mixTarget = active ? 1.0 : 0.0;
    m_mixStartMs = now;
}

double OrbModel::mixValueAt(qint64 nowMs) const
{
    const double distance = std::abs(m_mixTarget - m_mixFrom);
    // Equal ends mean no blend is under way; leaving here also avoids a division by zero below.
    if (distance <= 0)
        return m_mixTarget;
    // The duration shrinks with the distance: a blend turned back at 0.4 reaches 0 after 280 ms.
    const double progress = std::min(1.0, double(nowMs - m_mixStartMs) / (kMixMs * distance));
    return m_mixFrom + (m_mixTarget - m_mixFrom) * progress;
}

void OrbModel::tick()
{
    const qint64 now = m_clock.elapsedMs();
    const qint64 phase = now % (2 * kBreathMs);
    // At 3000 ms the breath is on its way back: 2 - 3000 / 2000 = 0.5.
    const double forth = phase < kBreathMs ? double(phase) / kBreathMs : 2.0 - double(phase) / kBreathMs;
    m_frame.breath = easeInOut(forth);
    m_frame.mix = easeInOut(mixValueAt(now));
    easeLevels(now);
    Q_EMIT frameChanged();
}

void OrbModel::easeLevels(qint64 nowMs)
{
    const qint64 dt = std::clamp<qint64>(nowMs - m_lastEaseMs, 0, kMaxStepMs);
    m_lastEaseMs = nowMs;
    if (dt == 0)
        return;
    const double k = easeFactor(double(dt));
    const CaptureLevels *levels = m_levels.get();
    // Without a level history the targets are 0, so the levels fade out instead of freezing.
    auto levelAgo = [levels](int ms) { return levels ? levels->levelAgo(ms) : 0.0; };
    m_frame.level += (levelAgo(0) - m_frame.level) * k;
    for (std::size_t i = 0; i < m_frame.rings.size(); ++i) {
        const double target = levelAgo(kRingDelayMs * int(i + 1));
        m_frame.rings[i] += (target - m_frame.rings[i]) * k;
    }
}

} // namespace orvane
