/*
 * Turns wheel, drag and pinch input into one pan-and-zoom transform. Each input yields a candidate
 * that goes through apply, which constrains it to the viewport and signals only a real change. The
 * static functions do the arithmetic without touching the state. Gestures report running totals,
 * so beginGesture must come first to reset what the steps are measured against.
 */
#include "core/widgets/image_viewer_model.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace orvane {

ImageViewerModel::ImageViewerModel(QUrl source, QString alt, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_alt(std::move(alt))
{
}

ViewTransform ImageViewerModel::zoomAt(const ViewTransform &current, QPointF point, double factor)
{
    const double now = current.scale;
    const double target = std::clamp(factor * now, kMinScale, kMaxScale);
    if (target == now)
        return current;
    // The comparison is exact because clamp returns the bound itself.
    if (target == kMinScale)
        return {};
    // Translate to the point, scale, translate back, on top of the current transform.
    const double ratio = target / now;
    // At scale 2 and offset −100, zooming by 1.5 around 300 gives scale 3 and offset 300 + (−400)
    // × 1.5 = −300. Layer point 200 shows at 300 both before and after.
    return {target, point + (current.offset - point) * ratio};
}

double ImageViewerModel::wheelFactor(double dy)
{
    // With an exponential, steps add up: two scrolls of 50 zoom as much as one of 100, and an
    // equal scroll back undoes them, short of the scale bounds.
    return std::exp(-dy * kWheelZoomRate);
}

double ImageViewerModel::wheelPixels(QPointF pixelDelta, QPoint angleDelta, int scrollLines)
{
    // Qt counts away from the user as positive; a scroll down is positive here.
    if (!pixelDelta.isNull())
        return -pixelDelta.y();
    // One notch away from the user at 3 lines gives −100 pixels, a zoom factor of about 1.16.
    return -angleDelta.y() / 120.0 * std::max(1, scrollLines) * kPixelsPerScrollLine;
}

ViewTransform ImageViewerModel::constrained(const ViewTransform &transform, QSizeF viewport)
{
    if (viewport.isEmpty())
        return transform;
    const auto clampAxis = [&](double offset, double length) {
        // A length of 800 at scale 2 allows offsets from −800 to 0. The scale must be at least 1,
        // or the lower bound would exceed the upper, which std::clamp does not permit.
        return std::clamp(offset, length - transform.scale * length, 0.0);
    };
    const QPointF offset(clampAxis(transform.offset.x(), viewport.width()),
                         clampAxis(transform.offset.y(), viewport.height()));
    return {transform.scale, offset};
}

QString ImageViewerModel::fallbackText() const
{
    return m_alt.isEmpty() ? QStringLiteral("Image unavailable") : m_alt;
}

void ImageViewerModel::setViewport(QSizeF viewport)
{
    if (m_viewport == viewport)
        return;
    m_viewport = viewport;
    Q_EMIT viewportChanged();
    // A new size can leave the old offset out of range: at scale 2, −700 is fine for a width of
    // 800 but becomes −400 for 400.
    apply(m_transform);
}

void ImageViewerModel::wheel(QPointF position, QPointF pixelDelta, QPoint angleDelta)
{
    const int lines = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                          ? QGuiApplication::styleHints()->wheelScrollLines()
                          : 3;
    zoomBy(position, wheelFactor(wheelPixels(pixelDelta, angleDelta, lines)));
}

void ImageViewerModel::zoomBy(QPointF point, double factor)
{
    apply(zoomAt(m_transform, point, factor));
}

void ImageViewerModel::beginGesture()
{
    m_gestureTranslation = {};
    m_gestureScale = 1.0;
}

void ImageViewerModel::panTo(QPointF translation)
{
    const QPointF delta = translation - m_gestureTranslation;
    // The total is recorded even when the edge stops the image, so a drag that turns back moves it
    // at once.
    m_gestureTranslation = translation;
    apply({m_transform.scale, m_transform.offset + delta});
}

void ImageViewerModel::pinchTo(double totalScale, QPointF centre)
{
    if (totalScale <= 0 || m_gestureScale <= 0)
        return;
    // Totals of 1.5 and then 1.8 make a step of 1.2; the guard above keeps the division and the
    // factor positive.
    const double ratio = totalScale / m_gestureScale;
    m_gestureScale = totalScale;
    zoomBy(centre, ratio);
}

void ImageViewerModel::toggleChrome()
{
    m_chromeVisible = !m_chromeVisible;
    Q_EMIT chromeVisibleChanged();
}

void ImageViewerModel::setFailed(bool failed)
{
    if (m_failed == failed)
        return;
    m_failed = failed;
    Q_EMIT failedChanged();
}

void ImageViewerModel::apply(const ViewTransform &transform)
{
    const ViewTransform next = constrained(transform, m_viewport);
    if (next == m_transform)
        return;
    m_transform = next;
    Q_EMIT transformChanged();
}

} // namespace orvane
