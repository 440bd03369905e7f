#pragma once

// The view of a FlowingTextModel: a wrapped, multi-line text whose new characters fade in. The
// whole text, the invisible tail included, is laid out once per change of the text, so the
// lines keep their places while characters appear; each repaint only changes their opacity.
//
// Inside a scroll view, bind visibleTop and visibleHeight to the part that shows: only that
// part is painted, so a transcript of an hour costs no more per frame than one of a minute.
//
//   FlowingText {
//       width: parent.width
//       text: captureState.liveTranscript
//       font: OrvaneTheme.type.body.fontAt(18)
//       lineHeight: OrvaneTheme.type.body.lineHeightAt(18, 1.7)
//       color: OrvaneTheme.colors.muted
//       visibleTop: flick.contentY - y
//       visibleHeight: flick.height
//   }

#include "features/capture/flowing_text_model.h"

#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QTextLayout>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace orvane {

class FlowingTextCanvas;

class FlowingText : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    /// The text to show; growth fades in, any other change shows at once.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// Spread growth over paceMs instead of 28 ms per character; fixed once the item is complete.
    Q_PROPERTY(bool paced READ paced WRITE setPaced NOTIFY pacedChanged)
    /// The time a paced text takes to reveal; fixed once the item is complete.
    Q_PROPERTY(int paceMs READ paceMs WRITE setPaceMs NOTIFY paceMsChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    /// The colour of settled characters; fading ones take a share of its alpha.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    /// The height of each line in pixels; 0 uses the font's own.
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)
    /// The top of the part that shows, in this item's coordinates.
    Q_PROPERTY(qreal visibleTop READ visibleTop WRITE setVisibleTop NOTIFY visibleChanged)
    /// The height of the part that shows; below 0 (the default) all of the item shows.
    Q_PROPERTY(qreal visibleHeight READ visibleHeight WRITE setVisibleHeight NOTIFY visibleChanged)
    /// Whether characters are still fading in.
    Q_PROPERTY(bool revealing READ revealing NOTIFY revealingChanged)
    /// Lines of the laid-out text.
    Q_PROPERTY(int lineCount READ lineCount NOTIFY lineCountChanged)

public:
    explicit FlowingText(QQuickItem *parent = nullptr);
    ~FlowingText() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool paced() const { return m_model.paced(); }
    void setPaced(bool paced);
    int paceMs() const { return m_model.paceMs(); }
    void setPaceMs(int paceMs);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal lineHeight() const { return m_lineHeight; }
    void setLineHeight(qreal lineHeight);
    qreal visibleTop() const { return m_visibleTop; }
    void setVisibleTop(qreal top);
    qreal visibleHeight() const { return m_visibleHeight; }
    void setVisibleHeight(qreal height);
    bool revealing() const { return m_model.revealing(); }
    int lineCount() const { return m_layout ? m_layout->lineCount() : 0; }

    /// The model, for tests.
    const FlowingTextModel &model() const { return m_model; }

    /// Draws the text within `clip` (item coordinates) as the model says now.
    void paintText(QPainter *painter, const QRectF &clip) const;

Q_SIGNALS:
    void textChanged();
    void pacedChanged();
    void paceMsChanged();
    void fontChanged();
    void colorChanged();
    void lineHeightChanged();
    void visibleChanged();
    void revealingChanged();
    void lineCountChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void onFrame();
    void relayout();
    void placeCanvas();
    void drawRange(QPainter *painter, int from, int to, const QColor &color) const;

    FlowingTextModel m_model;
    QString m_text;
    QFont m_font;
    QColor m_color = Qt::black;
    qreal m_lineHeight = 0;
    qreal m_visibleTop = 0;
    qreal m_visibleHeight = -1;
    bool m_complete = false;
    std::unique_ptr<QTextLayout> m_layout;
    QString m_laidOut;
    qreal m_laidOutWidth = -1;
    FlowingTextCanvas *m_canvas = nullptr;
};

} // namespace orvane
