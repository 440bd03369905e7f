/*
 * Keeps the look of a text item and its placed paragraphs, paints them and follows the pointer
 * over their links. A setter that changes a value emits lookChanged() and calls relayout(), which
 * runs the subclass's layOut() for the available width. Painting, plainText() and linkAt() read
 * the paragraphs last given to setPlaced(). No layout happens until componentComplete() has run.
 */
#include "core/widgets/document/styled_text_item.h"

#include <QCursor>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>

namespace orvane {

StyledTextItem::StyledTextItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_style(OrvaneType::standard().body)
    , m_color(OrvaneColors::light().ink)
{
    // A QQuickItem gets neither hover nor mouse events until it asks for them; the link cursor and
    // link clicks depend on these two calls.
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAntialiasing(true);
}

StyledTextItem::~StyledTextItem() = default;

void StyledTextItem::setStyle(const OrvaneTextStyle &style)
{
    if (m_style == style)
        return;
    m_style = style;
    Q_EMIT lookChanged();
    relayout();
}

void StyledTextItem::setFontSize(qreal size)
{
    // qFuzzyCompare() does not work against 0, which is a regular value here, so both sides are
    // moved up by 1.
    if (qFuzzyCompare(m_fontSize + 1, size + 1))
        return;
    m_fontSize = size;
    Q_EMIT lookChanged();
    relayout();
}

void StyledTextItem::setLineHeightFactor(qreal factor)
{
    if (qFuzzyCompare(m_lineHeightFactor + 1, factor + 1))
        return;
    m_lineHeightFactor = factor;
    Q_EMIT lookChanged();
    relayout();
}

void StyledTextItem::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    Q_EMIT lookChanged();
    relayout();
}

void StyledTextItem::setColors(const OrvaneColors &colors)
{
    if (m_colors == colors)
        return;
    m_colors = colors;
    Q_EMIT lookChanged();
    relayout();
}

void StyledTextItem::setItalic(bool italic)
{
    if (m_italic == italic)
        return;
    m_italic = italic;
    Q_EMIT lookChanged();
    relayout();
}

void StyledTextItem::setStrikeOut(bool strikeOut)
{
    if (m_strikeOut == strikeOut)
        return;
    m_strikeOut = strikeOut;
    Q_EMIT lookChanged();
    relayout();
}

QString StyledTextItem::plainText() const
{
    QString text;
    for (const Placed &placed : m_placed)
        text += placed.layout->text();
    return text;
}

InlineLook StyledTextItem::look() const
{
    InlineLook look = InlineLook::of(m_style, m_colors, m_color, m_fontSize, m_lineHeightFactor, m_italic);
    look.strikeOut = m_strikeOut;
    return look;
}

std::optional<QString> StyledTextItem::linkAt(QPointF point) const
{
    for (const Placed &placed : m_placed) {
        // A layout expects points relative to its own top left, hence the subtraction. The first
        // paragraph with a hit wins.
        if (auto target = placed.layout->linkAt(point - placed.origin))
            return target;
    }
    return std::nullopt;
}

void StyledTextItem::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::TextAntialiasing);
    for (const Placed &placed : m_placed)
        placed.layout->draw(painter, placed.origin);
}

void StyledTextItem::relayout()
{
    // While QML is still assigning the initial properties, every setter stops here;
    // componentComplete() then lays out once with all of them set.
    if (!isComponentComplete())
        return;
    // Stored before layOut(), because an implicit size set in there can change the item's width
    // and come back through geometryChange(), which compares against this value.
    m_laidOutWidth = availableWidth();
    layOut(m_laidOutWidth);
    update();
    Q_EMIT laidOut();
}

void StyledTextItem::setPlaced(QList<Placed> placed)
{
    m_placed = std::move(placed);
}

qreal StyledTextItem::availableWidth() const
{
    if (width() > 0)
        return width();
    if (window())
        return window()->width();
    return 0;
}

void StyledTextItem::componentComplete()
{
    // The base call must come first: it marks the item complete, and relayout() returns early
    // without that.
    QQuickPaintedItem::componentComplete();
    relayout();
}

void StyledTextItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // A change of height alone, such as the one a new implicit height causes, must not start
    // another layout.
    if (newGeometry.width() != oldGeometry.width() && availableWidth() != m_laidOutWidth)
        relayout();
}

void StyledTextItem::hoverMoveEvent(QHoverEvent *event)
{
    updateCursor(linkAt(event->position()));
}

void StyledTextItem::hoverLeaveEvent(QHoverEvent *)
{
    updateCursor(std::nullopt);
}

void StyledTextItem::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink = linkAt(event->position());
    // Presses beside the links belong to whatever lies below the text.
    if (!m_pressedLink)
        event->ignore();
}

void StyledTextItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Every release clears the pressed link, whether or not it counts as a click. The comparison
    // is by target, so two links with the same target count as one.
    const std::optional<QString> pressed = std::exchange(m_pressedLink, std::nullopt);
    if (!pressed || linkAt(event->position()) != pressed)
        return;
    Q_EMIT linkActivated(*pressed);
    openInlineLink(*pressed);
}

void StyledTextItem::mouseUngrabEvent()
{
    // When another item takes the grab, for example a Flickable that starts to scroll, no release
    // arrives here, so the press is forgotten.
    m_pressedLink.reset();
}

void StyledTextItem::updateCursor(std::optional<QString> link)
{
    const bool overLink = link.has_value();
    if (overLink == m_overLink)
        return;
    m_overLink = overLink;
    if (overLink)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

} // namespace orvane
