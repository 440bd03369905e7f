#pragma once

// The motion of the breathing orb: a breath that runs forth and back every 2 s for as long as
// the orb exists, a 700 ms blend between resting and listening when `active` changes, and the
// core and ring levels eased toward the capture's input levels: the core toward the newest
// level, the rings toward the levels of 220, 440 and 660 ms before. The easing is an
// exponential approach with a 90 ms time constant that does not depend on the frame rate; a
// stalled frame moves the levels no further than a 100 ms one.
//
//   OrbModel orb(/*active=*/true);
//   orb.setLevels(controller.levels());
//   connect(&orb, &OrbModel::frameChanged, view, [&] { draw(orb.frame()); });
//
// Time is the app's clock and timers, so a test drives it with TestClock.

#include "features/capture/capture_levels_ref.h"
#include "features/capture/orb_painter.h"
#include "platform/time/stopwatch.h"
#include "platform/time/timers.h"

#include <QObject>

namespace orvane {

class OrbModel : public QObject
{
    Q_OBJECT

public:
    /// One way of the breath; a whole breath takes twice as long.
    static constexpr int kBreathMs = 2000;
    static constexpr int kMixMs = 700;
    /// The longest step the levels take, whatever the gap between frames.
    static constexpr int kMaxStepMs = 100;
    /// The easing's time constant in seconds.
    static constexpr double kTimeConstant = 0.09;
    /// The rings echo the levels this many milliseconds apart.
    static constexpr int kRingDelayMs = 220;

    /// Starts breathing at once, resting or (`active`) listening without a blend.
    explicit OrbModel(bool active, QObject *parent = nullptr);

    /// Blends to listening or resting over 700 ms; an unchanged value does nothing.
    void setActive(bool active);
    bool active() const { return m_active; }
    /// The level history read on every frame; never written.
    void setLevels(const CaptureLevelsRef &levels) { m_levels = levels; }

    /// The values of the last frame.
    const OrbFrame &frame() const { return m_frame; }
    /// The share of the way to its target that a level moves in a step of `dtMs`.
    static double easeFactor(double dtMs);
    /// The ease-in-out curve of the breath and the blend.
    static double easeInOut(double t);

Q_SIGNALS:
    /// A new frame (every frame while the orb exists).
    void frameChanged();

private:
    void tick();
    double mixValueAt(qint64 nowMs) const;
    void easeLevels(qint64 nowMs);

    bool m_active;
    CaptureLevelsRef m_levels;
    Stopwatch m_clock;
    qint64 m_lastEaseMs = 0;
    // The blend's linear value at the start of its run, its target and when the run started.
    double m_mixFrom;
    double m_mixTarget;
    qint64 m_mixStartMs = 0;
    OrbFrame m_frame;
    TimerHandle m_ticker;
};

} // namespace orvane
