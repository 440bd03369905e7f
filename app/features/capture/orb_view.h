#pragma once

// The drawn orb (BreathingOrb.qml gives it the theme's colours). It takes the square of
// orbBoxSide(diameter) in a layout, but paints on its own layer a little beyond that square,
// since the halo's blur and the outer ring reach past it. It repaints only when a frame differs
// from the one drawn.

#include "features/capture/capture_levels_ref.h"
#include "features/capture/orb_model.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvane {

class OrbCanvas;

class OrbView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The base diameter of the orb; the item is 1.78125 times as large.
    Q_PROPERTY(qreal diameter READ diameter WRITE setDiameter NOTIFY diameterChanged)
    /// The capture's level history.
    Q_PROPERTY(orvane::CaptureLevelsRef levels READ levels WRITE setLevels NOTIFY levelsChanged)
    /// Listening (recording, not paused) rather than resting.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY accentChanged)
    Q_PROPERTY(QColor surface READ surface WRITE setSurface NOTIFY surfaceChanged)

public:
    explicit OrbView(QQuickItem *parent = nullptr);
    ~OrbView() override;

    qreal diameter() const { return m_diameter; }
    void setDiameter(qreal diameter);
    CaptureLevelsRef levels() const { return m_levels; }
    void setLevels(const CaptureLevelsRef &levels);
    bool active() const { return m_active; }
    void setActive(bool active);
    QColor accent() const { return m_accent; }
    void setAccent(const QColor &accent);
    QColor surface() const { return m_surface; }
    void setSurface(const QColor &surface);

    /// The model, for tests; null until the item is complete.
    const OrbModel *model() const { return m_model.get(); }

    /// Draws the current frame with its centre at `centre`.
    void paintOrbAt(QPainter *painter, QPointF centre);

Q_SIGNALS:
    void diameterChanged();
    void levelsChanged();
    void activeChanged();
    void accentChanged();
    void surfaceChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void onFrame();
    void placeCanvas();

    qreal m_diameter = 111;
    CaptureLevelsRef m_levels;
    bool m_active = false;
    QColor m_accent = Qt::black;
    QColor m_surface = Qt::white;
    std::unique_ptr<OrbModel> m_model;
    OrbCanvas *m_canvas = nullptr;
    // What the last repaint drew.
    OrbFrame m_drawnFrame;
    QColor m_drawnAccent;
    bool m_drawn = false;
};

} // namespace orvane
