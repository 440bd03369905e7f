#pragma once

// The input level history behind the capture screen's level orb: frame RMS values become a
// gated, smoothed 0..1 level, kept for the last 96 frames (about 3 s). Nothing allocates per frame.

#include <QtGlobal>

#include <array>

namespace orvane {

/// Gated and smoothed input levels in a 96-frame ring; one per capture controller.
class CaptureLevels
{
public:
    /// Slots of the ring.
    static constexpr int capacity = 96;

    /// Adds the RMS of the next 32 ms frame.
    void add(double rms);

    /// Forgets every level and closes the gate; costs nothing on a fresh object.
    void reset();

    /// The level of the frame `ms` milliseconds before the newest one (0 gives the newest);
    /// 0 when no such frame is held.
    double levelAgo(int ms) const;

    /// The i-th level still held, 0 being the oldest.
    double operator[](int i) const;

    /// Frames added since the last reset.
    qint64 count() const { return m_count; }

    /// The current smoothed level.
    double level() const { return m_level; }

    /// Whether the noise gate is open.
    bool gateOpen() const { return m_gateOpen; }

private:
    static double normalize(double rms);

    std::array<float, capacity> m_ring{};
    qint64 m_count = 0;
    double m_level = 0.0;
    bool m_gateOpen = false;
    qint64 m_holdUntilMs = 0;
};

} // namespace orvane
