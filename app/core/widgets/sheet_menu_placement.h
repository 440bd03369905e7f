#pragma once

// Where a sheet menu opens. The target is a rectangle in the overlay's coordinates: at the
// pointer for a right-click, else just below the control or row that asked for the menu. The
// menu then opens as desktop popup menus do: its left edge on the target's left edge (its right
// edge on the target's right edge when the target lies nearer the right side of the window),
// its top on the target, and shifted back inside the window with a margin of 8 where it would
// stick out.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace orvane::SheetMenuPlacement {

/// Anchors wider than this get a target of this width, set in from their left edge.
inline constexpr qreal kWideAnchor = 320;
inline constexpr qreal kWideAnchorInset = 20;
/// The gap between the anchor's bottom and the menu.
inline constexpr qreal kGap = 4;
/// The menu's width grows in these steps, between 2 and 5 of them.
inline constexpr qreal kWidthStep = 56;
inline constexpr qreal kMinWidth = 2 * kWidthStep;
inline constexpr qreal kMaxWidth = 5 * kWidthStep;
/// The menu keeps this far from the window's edges.
inline constexpr qreal kScreenMargin = 8;

/// The target of a menu for `anchorBox` (in overlay coordinates), or at `position` when given.
QRectF target(const QRectF &anchorBox, std::optional<QPointF> position);

/// The menu's width for entries that need `contentWidth`: whole steps, within min and max.
qreal menuWidth(qreal contentWidth);

/// The top-left corner of a menu of `menu` size opened at `target` in an overlay of `overlay`
/// size.
QPointF place(const QRectF &target, const QSizeF &menu, const QSizeF &overlay);

} // namespace orvane::SheetMenuPlacement
