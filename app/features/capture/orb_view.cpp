/*
 * Joins the animation model to a painted child item that is sized by the reach of the drawing, not
 * by the layout box. The setters keep their values here, and the model is created from them once
 * the item's initial properties are complete. From then on each model frame asks for a repaint
 * unless it matches the last one painted, which the paint call records for that check.
 */
#include "features/capture/orb_view.h"

#include <QPainter>
#include <QQuickPaintedItem>

namespace orvane {

// The orb's own layer, centred on the item and as large as the drawing reaches.
class OrbCanvas : public QQuickPaintedItem
{
public:
    explicit OrbCanvas(OrbView *orb)
        : QQuickPaintedItem(orb)
        , m_orb(orb)
    {
        setAntialiasing(true);
    }

    void paint(QPainter *painter) override { m_orb->paintOrbAt(painter, QPointF(width() / 2, height() / 2)); }

private:
    OrbView *m_orb;
};

OrbView::OrbView(QQuickItem *parent)
    : QQuickItem(parent)
    , m_canvas(new OrbCanvas(this))
{
    setImplicitSize(orbBoxSide(m_diameter), orbBoxSide(m_diameter));
}

OrbView::~OrbView() = default;

void OrbView::setDiameter(qreal diameter)
{
    if (qFuzzyCompare(m_diameter, diameter))
        return;
    m_diameter = diameter;
    setImplicitSize(orbBoxSide(diameter), orbBoxSide(diameter));
    placeCanvas();
    // The check in onFrame compares the frame and the accent but not the diameter, so the record
    // of the last drawing is dropped here.
    m_drawn = false;
    m_canvas->update();
    Q_EMIT diameterChanged();
}

void OrbView::setLevels(const CaptureLevelsRef &levels)
{
    if (m_levels == levels)
        return;
    m_levels = levels;
    // Before componentComplete there is no model yet; the stored value is handed over there.
    if (m_model)
        m_model->setLevels(levels);
    Q_EMIT levelsChanged();
}

void OrbView::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (m_model)
        m_model->setActive(active);
    Q_EMIT activeChanged();
}

void OrbView::setAccent(const QColor &accent)
{
    if (m_accent == accent)
        return;
    m_accent = accent;
    m_canvas->update();
    Q_EMIT accentChanged();
}

void OrbView::setSurface(const QColor &surface)
{
    if (m_surface == surface)
        return;
    m_surface = surface;
    m_canvas->update();
    Q_EMIT surfaceChanged();
}

void OrbView::componentComplete()
{
    QQuickItem::componentComplete();
    // The blend starts where the first value of `active` puts it, without animating.
    m_model = std::make_unique<OrbModel>(m_active);
    m_model->setLevels(m_levels);
    connect(m_model.get(), &OrbModel::frameChanged, this, &OrbView::onFrame);
    placeCanvas();
}

void OrbView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    placeCanvas();
}

void OrbView::onFrame()
{
    if (m_drawn && m_model->frame() == m_drawnFrame && m_accent == m_drawnAccent)
        return;
    m_canvas->update();
}

void OrbView::placeCanvas()
{
    const qreal side = 2 * orbPaintExtent(m_diameter);
    m_canvas->setSize(QSizeF(side, side));
    // The position turns negative when the canvas is larger than the item: a 140 px canvas on a
    // 100 px item sits at -20, which keeps the centres together.
    m_canvas->setPosition(QPointF((width() - side) / 2, (height() - side) / 2));
}

void OrbView::paintOrbAt(QPainter *painter, QPointF centre)
{
    // A paint that comes before the model exists draws the default frame, a resting orb at breath
    // 0.
    const OrbFrame frame = m_model ? m_model->frame() : OrbFrame{};
    paintOrb(*painter, centre, orbGeometry(frame, m_diameter), m_accent, m_surface);
    m_drawnFrame = frame;
    m_drawnAccent = m_accent;
    m_drawn = true;
}

} // namespace orvane
