/*
 * Answers QML image requests by splitting the id into an icon name and a colour, settling the size
 * and letting OrvaneIcons draw.
 */
#include "core/theme/icon_image_provider.h"

#include "core/theme/orvane_icons.h"

#include <QLoggingCategory>
#include <QQmlEngine>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lcIcons, "orvane.icons")

} // namespace

IconImageProvider::IconImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

// Qt may call this from several threads, so the provider should hold no changing state.
QImage IconImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const qsizetype slash = id.lastIndexOf(u'/');
    const QString name = slash < 0 ? id : id.left(slash);
    // "trash/ffc2772e" gives the name "trash" and the colour "#ffc2772e"; an id without a slash is
    // drawn in black.
    const QColor color = slash < 0 ? QColor(Qt::black) : QColor(u'#' + id.mid(slash + 1));
    // A source size with one side set keeps the icon square.
    int width = requestedSize.width() > 0 ? requestedSize.width() : requestedSize.height();
    int height = requestedSize.height() > 0 ? requestedSize.height() : requestedSize.width();
    // Reached only when neither side was set, since one positive side has already filled in the
    // other.
    if (width <= 0 || height <= 0)
        width = height = kDefaultSide;
    if (!OrvaneIcons::has(name) || !color.isValid()) {
        qCWarning(lcIcons) << "No icon" << id;
        return {};
    }
    QImage image = OrvaneIcons::render(name, QSize(width, height), color);
    if (size)
        *size = image.size();
    return image;
}

void installIconImageProvider(QQmlEngine &engine)
{
    const QString name = QString::fromUtf16(IconImageProvider::kName);
    // The engine takes ownership of the provider, so each engine needs its own.
    if (!engine.imageProvider(name))
        engine.addImageProvider(name, new IconImageProvider);
}

} // namespace orvane
