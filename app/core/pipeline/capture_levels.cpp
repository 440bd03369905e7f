#include "core/pipeline/capture_levels.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
constexpr qint64 kFrameMs = 32;
// The gate opens at about -42 dBFS and closes below about -47 dBFS, and holds 260 ms after
// the last loud frame, so that short pauses between words do not flicker the orb.
constexpr double kGateOpenRms = 260.0;
constexpr double kGateCloseRms = 145.0;
constexpr qint64 kGateHoldMs = 260;
constexpr double kAttack = 0.5;
constexpr double kRelease = 0.9;
} // namespace

double CaptureLevels::normalize(double rms)
{
    if (rms <= 0)
        return 0.0;
    // -50 dBFS maps to 0 and -6 dBFS to 1.
    const double db = 20.0 * std::log10(rms / 32768.0);
    return std::clamp((db + 50.0) / 44.0, 0.0, 1.0);
}

void CaptureLevels::add(double rms)
{
    const qint64 t = m_count * kFrameMs;
    if (rms >= kGateOpenRms) {
        m_gateOpen = true;
        m_holdUntilMs = t + kGateHoldMs;
    } else if (rms < kGateCloseRms && t > m_holdUntilMs) {
        m_gateOpen = false;
    }
    const double target = m_gateOpen ? normalize(rms) : 0.0;
    const double c = target > m_level ? kAttack : kRelease;
    m_level = m_level * c + target * (1.0 - c);
    m_ring[std::size_t(m_count % capacity)] = float(m_level);
    ++m_count;
}

void CaptureLevels::reset()
{
    m_gateOpen = false;
    m_holdUntilMs = 0;
    if (m_count == 0 && m_level == 0.0)
        return;
    m_ring.fill(0.0f);
    m_count = 0;
    m_level = 0.0;
}

double CaptureLevels::levelAgo(int ms) const
{
    const qint64 c = std::lround(double(ms) / double(kFrameMs));
    // A negative age names no frame that was ever added.
    if (c < 0)
        return 0.0;
    const qint64 index = m_count - 1 - c;
    if (index < 0 || c + 1 > capacity)
        return 0.0;
    return m_ring[std::size_t(index % capacity)];
}

double CaptureLevels::operator[](int i) const
{
    const qint64 start = m_count > capacity ? m_count % capacity : 0;
    const qint64 slot = ((start + i) % capacity + capacity) % capacity;
    return m_ring[std::size_t(slot)];
}

} // namespace orvane
