#pragma once

// The base of the document's text items (InlineText, DropCapText, CodeText): the look they share
// (a theme text style, optionally at another size or line height, a colour, a slant, a line
// through), drawing of the laid-out paragraphs, and their links: the pointer turns into the click
// cursor over a link, and a click that starts and ends on one opens it (http and https only).
// A subclass lays its text out for the item's width in layOut() and places its paragraphs.

#include "core/theme/orvane_colors.h"
#include "core/theme/orvane_type.h"
#include "core/widgets/document/styled_paragraph.h"
#include "core/widgets/document/styled_text_layout.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace orvane {

class StyledTextItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ANONYMOUS
    /// The theme text style.
    Q_PROPERTY(orvane::OrvaneTextStyle style READ style WRITE setStyle NOTIFY lookChanged)
    /// Another size than the style's, in logical pixels before the text scale; 0 for the style's.
    Q_PROPERTY(qreal fontSize READ fontSize WRITE setFontSize NOTIFY lookChanged)
    /// Another line height factor than the style's; 0 for the style's.
    Q_PROPERTY(qreal lineHeightFactor READ lineHeightFactor WRITE setLineHeightFactor NOTIFY lookChanged)
    /// The colour of plain text.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    /// The theme colours that links and inline code take.
    Q_PROPERTY(orvane::OrvaneColors colors READ colors WRITE setColors NOTIFY lookChanged)
    /// Every character slanted.
    Q_PROPERTY(bool italic READ italic WRITE setItalic NOTIFY lookChanged)
    /// A line through every character.
    Q_PROPERTY(bool strikeOut READ strikeOut WRITE setStrikeOut NOTIFY lookChanged)
    /// The characters shown, as plain text (for tests and assistive tools).
    Q_PROPERTY(QString plainText READ plainText NOTIFY laidOut)

public:
    explicit StyledTextItem(QQuickItem *parent = nullptr);
    ~StyledTextItem() override;

    OrvaneTextStyle style() const { return m_style; }
    void setStyle(const OrvaneTextStyle &style);
    qreal fontSize() const { return m_fontSize; }
    void setFontSize(qreal size);
    qreal lineHeightFactor() const { return m_lineHeightFactor; }
    void setLineHeightFactor(qreal factor);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    OrvaneColors colors() const { return m_colors; }
    void setColors(const OrvaneColors &colors);
    bool italic() const { return m_italic; }
    void setItalic(bool italic);
    bool strikeOut() const { return m_strikeOut; }
    void setStrikeOut(bool strikeOut);
    QString plainText() const;

    /// The look of the item's text.
    InlineLook look() const;
    /// The target of the link at `point` (item coordinates), if any.
    std::optional<QString> linkAt(QPointF point) const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void lookChanged();
    /// The text was laid out again.
    void laidOut();
    /// A link was clicked (it is opened when it is a web address).
    void linkActivated(const QString &target);

protected:
    /// A laid-out paragraph and where its top left lies.
    struct Placed {
        std::shared_ptr<StyledTextLayout> layout;
        QPointF origin;
    };

    /// Lays the text out for `width` (the window's width when the item has none): fills the
    /// placed paragraphs and sets the implicit size.
    virtual void layOut(qreal width) = 0;
    /// Marks the layout stale and lays out again.
    void relayout();
    /// Replaces what is drawn.
    void setPlaced(QList<Placed> placed);
    /// The width to lay out at: the item's, or the window's when it has none.
    qreal availableWidth() const;

    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    void updateCursor(std::optional<QString> link);

    OrvaneTextStyle m_style;
    qreal m_fontSize = 0;
    qreal m_lineHeightFactor = 0;
    QColor m_color;
    OrvaneColors m_colors = OrvaneColors::light();
    bool m_italic = false;
    bool m_strikeOut = false;
    QList<Placed> m_placed;
    std::optional<QString> m_pressedLink;
    bool m_overLink = false;
    qreal m_laidOutWidth = -1;
};

} // namespace orvane
