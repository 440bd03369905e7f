/*
 * Draws an antialiased disc pixel by pixel and paints it over a window icon at several sizes. The
 * badge side that OverlayIconSize derives serves BadgedWindowIcon only to add one more canvas
 * size. MakeRecordingOverlayIcon runs afresh for each canvas, so the disc is drawn at its final
 * size and not scaled.
 */
#include "channels/recording_overlay.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
constexpr QRgb kBadgeColour = 0xE53E42;
}

int OverlayIconSize(qreal devicePixelRatio)
{
    const int dpi = devicePixelRatio > 0 ? qRound(96 * devicePixelRatio) : 96;
    return qRound(16.0 * dpi / 96.0);
}

QImage MakeRecordingOverlayIcon(int size)
{
    const int w = std::max(size, 8);
    QImage image(w, w, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const double c = (w - 1) * 0.5;
    const double r = w * 0.5 - 0.5;
    for (int y = 0; y < w; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Coverage falls from 1 to 0 across one pixel at the rim. With w = 16, c and r are
            // both 7.5; pixel (0, 7) lies about 7.52 from the centre, so its coverage is 0.48 and
            // its alpha 123.
            const double d = std::hypot(x - c, y - c);
            const double coverage = std::clamp(r - d + 0.5, 0.0, 1.0);
            const auto alpha = static_cast<QRgb>(std::trunc(coverage * 255 + 0.5));
            row[x] = (alpha << 24) | kBadgeColour;
        }
    }
    return image;
}

QIcon BadgedWindowIcon(const QIcon &base, int badgeSize)
{
    QList<int> sides;
    for (const QSize &size : base.availableSizes())
        sides.append(std::max(size.width(), size.height()));
    if (sides.isEmpty())
        sides = {16, 32, 64, 128};
    // The badge takes side / 2, so a badge size of 20 needs a canvas of 40.
    sides.append(2 * std::max(badgeSize, 8));
    std::sort(sides.begin(), sides.end());
    sides.erase(std::unique(sides.begin(), sides.end()), sides.end());

    QIcon badged;
    for (const int side : sides) {
        QImage canvas(side, side, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        if (!base.isNull())
            base.paint(&painter, canvas.rect());
        const QImage badge = MakeRecordingOverlayIcon(side / 2);
        painter.drawImage(side - badge.width(), side - badge.height(), badge);
        painter.end();
        badged.addPixmap(QPixmap::fromImage(canvas));
    }
    return badged;
}

} // namespace orvane
