#pragma once

// A soft shadow of a text, drawn without shaders like SoftShadow: the text's glyphs, laid out as
// a centred, word-wrapped Text of the same font and width lays them out, blurred and painted in
// one colour. Fill the text item with it, less its margin on every side, and put it below the
// text.
//
//   TextShadow {
//       anchors.fill: caption; anchors.margins: -margin
//       text: caption.text; font: caption.font; blur: 10; color: Qt.rgba(0, 0, 0, 0.87)
//   }

#include <QColor>
#include <QFont>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class TextShadow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    /// The blur radius, as SoftShadow's.
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY blurChanged)
    /// How far the shadow reaches beyond the text on every side.
    Q_PROPERTY(qreal margin READ margin NOTIFY blurChanged)

public:
    explicit TextShadow(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);
    qreal margin() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textChanged();
    void fontChanged();
    void colorChanged();
    void blurChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void invalidate();

    QString m_text;
    QFont m_font;
    QColor m_color = QColor(0, 0, 0, 128);
    qreal m_blur = 4;
    QImage m_mask;
};

} // namespace orvane
