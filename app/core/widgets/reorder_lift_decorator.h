#pragma once

// The decoration of a row lifted for reordering (the library's and notebook's drag-to-reorder
// lists): put the dragged row inside and drive `lift` from 0 (resting) to 1 (lifted) with the
// list's lift animation; the row grows to 1.03 times its size on an ease-in-out and otherwise
// keeps its own look (nothing is drawn behind it).
//
//   ReorderLiftDecorator { lift: dragging ? 1 : 0; Behavior on lift { NumberAnimation {} } NoteRow { ... } }

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class ReorderLiftDecorator : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The lift animation's value, 0..1.
    Q_PROPERTY(qreal lift READ lift WRITE setLift NOTIFY liftChanged)

public:
    /// A fully lifted row is this much bigger.
    static constexpr qreal kGrowth = 0.03;

    explicit ReorderLiftDecorator(QQuickItem *parent = nullptr);

    /// 1 + 0.03 × ease-in-out(lift).
    static qreal scaleFor(qreal lift);

    qreal lift() const { return m_lift; }
    void setLift(qreal lift);

Q_SIGNALS:
    void liftChanged();

private:
    qreal m_lift = 0;
};

} // namespace orvane
