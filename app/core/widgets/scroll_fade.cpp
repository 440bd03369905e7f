/*
 * Keeps an opacity derived from offset and extent: each setter stores and announces its own value,
 * then recompute derives the opacity again.
 */
#include "core/widgets/scroll_fade.h"

#include <algorithm>

namespace orvane {

qreal ScrollFade::opacityFor(qreal offset, qreal extent)
{
    if (extent <= 0)
        return 0;
    // With an extent of 28, an offset of 14 gives 0.5, and a negative offset gives 0.
    return std::clamp(offset / extent, qreal(0), qreal(1));
}

void ScrollFade::setOffset(qreal offset)
{
    if (m_offset == offset)
        return;
    m_offset = offset;
    Q_EMIT offsetChanged();
    recompute();
}

void ScrollFade::setExtent(qreal extent)
{
    if (m_extent == extent)
        return;
    m_extent = extent;
    Q_EMIT extentChanged();
    recompute();
}

void ScrollFade::recompute()
{
    const qreal next = opacityFor(m_offset, m_extent);
    if (next == m_opacity)
        return;
    m_opacity = next;
    Q_EMIT opacityChanged();
}

} // namespace orvane
