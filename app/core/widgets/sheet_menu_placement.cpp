/*
 * Does the geometry of a popup menu as pure functions: target turns an anchor or a point into a
 * rectangle, and place fits a menu of known size to it.
 */
#include "core/widgets/sheet_menu_placement.h"

#include <algorithm>
#include <cmath>

namespace orvane::SheetMenuPlacement {

QRectF target(const QRectF &anchorBox, std::optional<QPointF> position)
{
    if (position)
        return QRectF(*position, QSizeF(0, 0));
    const qreal top = anchorBox.bottom() + kGap;
    // An anchor 500 wide at x 100 gives a target from 120 to 440.
    if (anchorBox.width() > kWideAnchor)
        return QRectF(anchorBox.left() + kWideAnchorInset, top, kWideAnchor, 0);
    return QRectF(anchorBox.left(), top, anchorBox.width(), 0);
}

qreal menuWidth(qreal contentWidth)
{
    // The tiny subtraction keeps rounding noise from adding a step; a content width of 130 gives 3
    // steps, so 168.
    const qreal steps = std::ceil(std::max<qreal>(contentWidth, 0) / kWidthStep - 1e-9);
    return std::clamp(steps * kWidthStep, kMinWidth, kMaxWidth);
}

QPointF place(const QRectF &target, const QSizeF &menu, const QSizeF &overlay)
{
    const qreal spaceLeft = target.left();
    const qreal spaceRight = overlay.width() - target.right();
    qreal x = spaceLeft > spaceRight ? target.right() - menu.width() : target.left();
    qreal y = target.top();
    // The outer max wins when the overlay is too small, so the menu keeps its left and top
    // margins.
    x = std::max(kScreenMargin, std::min(x, overlay.width() - kScreenMargin - menu.width()));
    y = std::max(kScreenMargin, std::min(y, overlay.height() - kScreenMargin - menu.height()));
    return QPointF(x, y);
}

} // namespace orvane::SheetMenuPlacement
