#pragma once

// How strongly TopScrollFade shows its band: the list's vertical scroll offset over the band's
// height, within 0..1. Nothing else moves it, so horizontal scrolling leaves it alone, and it
// announces a change only when the value really changed.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class ScrollFade : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The list's vertical scroll offset from its top.
    Q_PROPERTY(qreal offset READ offset WRITE setOffset NOTIFY offsetChanged)
    /// The band's height.
    Q_PROPERTY(qreal extent READ extent WRITE setExtent NOTIFY extentChanged)
    /// The band's opacity.
    Q_PROPERTY(qreal opacity READ opacity NOTIFY opacityChanged)

public:
    using QObject::QObject;

    /// offset / extent within 0..1 (0 for a band of no height).
    static qreal opacityFor(qreal offset, qreal extent);

    qreal offset() const { return m_offset; }
    void setOffset(qreal offset);
    qreal extent() const { return m_extent; }
    void setExtent(qreal extent);
    qreal opacity() const { return m_opacity; }

Q_SIGNALS:
    void offsetChanged();
    void extentChanged();
    void opacityChanged();

private:
    void recompute();

    qreal m_offset = 0;
    qreal m_extent = 28;
    qreal m_opacity = 0;
};

} // namespace orvane
