#pragma once

// The red recording badge that the taskbar channel puts on the main window's icon.

#include <QIcon>
#include <QImage>

namespace orvane {

/// The badge's side in pixels for a window at `devicePixelRatio`: 16 scaled by the ratio and
/// rounded (16 at 1.0, 20 at 1.25, 24 at 1.5, 32 at 2.0); 16 when the ratio is unknown (0 or less).
int OverlayIconSize(qreal devicePixelRatio);

/// A filled red disc (E53E42) with a one-pixel soft edge on a transparent square of `size`
/// pixels, at least 8. The image is non-premultiplied ARGB32, so transparent pixels keep the
/// colour bits with alpha 0. Null when the image cannot be allocated.
QImage MakeRecordingOverlayIcon(int size);

/// `base` with the badge in its bottom-right corner, half as wide as the icon, in the sizes
/// that `base` offers (16, 32, 64 and 128 when it offers none) and in twice `badgeSize`, the
/// size at which a taskbar shows the window at its ratio. A null `base` gives the badge alone.
QIcon BadgedWindowIcon(const QIcon &base, int badgeSize);

} // namespace orvane
