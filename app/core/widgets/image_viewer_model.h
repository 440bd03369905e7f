#pragma once

// The state of the image viewer (ImageViewer.qml): the image and its alternative text, whether
// the image failed to load, whether the chrome (close button and caption) shows, and the
// pan-and-zoom transform of the image layer. The view forwards the pointer (wheel, drag, pinch,
// tap on the picture) and binds to the rest; every rule lives here.
//
// Wheel zoom: a scroll of dy logical pixels (downwards positive) multiplies the scale by
// e^(−dy × 0.0015) around the pointer, between 1 and 8; back at 1 the transform is the identity
// again, so no panning is left over. Panning keeps the image layer covering the viewer.

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace orvane {

/// The pan-and-zoom transform of the image layer: a point p of the layer shows at
/// p × scale + offset.
struct ViewTransform {
    double scale = 1.0;
    QPointF offset;

    bool isIdentity() const { return scale == 1.0 && offset.isNull(); }
    QPointF map(QPointF point) const { return point * scale + offset; }
    bool operator==(const ViewTransform &) const = default;
};

class ImageViewerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The image viewer is opened through showImageViewer")
    /// The image address (image://attachment/… or image://remote/…).
    Q_PROPERTY(QUrl source READ source CONSTANT)
    /// The alternative text; may be empty.
    Q_PROPERTY(QString alt READ alt CONSTANT)
    /// A caption shows only for a non-empty alternative text.
    Q_PROPERTY(bool hasCaption READ hasCaption CONSTANT)
    /// What stands in place of an image that failed: the alternative text, or "Image unavailable".
    Q_PROPERTY(QString fallbackText READ fallbackText CONSTANT)
    /// The image failed to load.
    Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
    /// The close button and caption are shown (and only then react to the pointer).
    Q_PROPERTY(bool chromeVisible READ chromeVisible NOTIFY chromeVisibleChanged)
    /// The transform of the image layer.
    Q_PROPERTY(qreal scale READ scale NOTIFY transformChanged)
    Q_PROPERTY(qreal offsetX READ offsetX NOTIFY transformChanged)
    Q_PROPERTY(qreal offsetY READ offsetY NOTIFY transformChanged)
    /// The size of the image layer (the window), which panning keeps covered.
    Q_PROPERTY(QSizeF viewport READ viewport WRITE setViewport NOTIFY viewportChanged)

public:
    static constexpr double kMinScale = 1.0;
    static constexpr double kMaxScale = 8.0;
    /// Per logical pixel of vertical scroll.
    static constexpr double kWheelZoomRate = 0.0015;
    /// A wheel notch at the desktop's default of 3 lines scrolls 100 logical pixels.
    static constexpr double kPixelsPerScrollLine = 100.0 / 3.0;

    ImageViewerModel(QUrl source, QString alt, QObject *parent = nullptr);

    /// `current` zoomed by `factor` around `point` (layer coordinates): the target scale is
    /// factor × the current scale within 1..8; the same scale changes nothing, scale 1 is the
    /// identity, and any other scale keeps the point under `point` where it is.
    static ViewTransform zoomAt(const ViewTransform &current, QPointF point, double factor);
    /// The zoom factor of a vertical scroll of `dy` logical pixels: e^(−dy × 0.0015).
    static double wheelFactor(double dy);
    /// The vertical scroll of a wheel event in logical pixels, downwards positive: its pixel
    /// delta when the device gives one (touchpads), else its angle (120 per notch) turned into
    /// `scrollLines` lines of 100/3 pixels.
    static double wheelPixels(QPointF pixelDelta, QPoint angleDelta, int scrollLines);
    /// `transform` moved back so that the layer covers a viewport of `viewport`.
    static ViewTransform constrained(const ViewTransform &transform, QSizeF viewport);

    QUrl source() const { return m_source; }
    QString alt() const { return m_alt; }
    bool hasCaption() const { return !m_alt.isEmpty(); }
    QString fallbackText() const;
    bool failed() const { return m_failed; }
    bool chromeVisible() const { return m_chromeVisible; }
    ViewTransform transform() const { return m_transform; }
    qreal scale() const { return m_transform.scale; }
    qreal offsetX() const { return m_transform.offset.x(); }
    qreal offsetY() const { return m_transform.offset.y(); }
    QSizeF viewport() const { return m_viewport; }
    void setViewport(QSizeF viewport);

    /// A wheel event at `position` (layer coordinates).
    Q_INVOKABLE void wheel(QPointF position, QPointF pixelDelta, QPoint angleDelta);
    /// Zooms by `factor` around `point`, within the bounds.
    Q_INVOKABLE void zoomBy(QPointF point, double factor);
    /// A drag or pinch begins: later calls give its totals since now.
    Q_INVOKABLE void beginGesture();
    /// A drag has moved `translation` in total since it began.
    Q_INVOKABLE void panTo(QPointF translation);
    /// A pinch has scaled by `totalScale` since it began, around `centre`.
    Q_INVOKABLE void pinchTo(double totalScale, QPointF centre);
    /// A tap on the image shows or hides the chrome.
    Q_INVOKABLE void toggleChrome();
    /// Whether the image failed to load (the view reports its status).
    Q_INVOKABLE void setFailed(bool failed);

Q_SIGNALS:
    void failedChanged();
    void chromeVisibleChanged();
    void transformChanged();
    void viewportChanged();

private:
    void apply(const ViewTransform &transform);

    QUrl m_source;
    QString m_alt;
    bool m_failed = false;
    bool m_chromeVisible = true;
    ViewTransform m_transform;
    QSizeF m_viewport;
    QPointF m_gestureTranslation;
    double m_gestureScale = 1.0;
};

} // namespace orvane
