#pragma once

// One styled paragraph laid out in lines of a fixed height, as reading text is set: every line
// is `lineHeight` high whatever fonts it mixes, with its baseline where the base font's would sit
// with the extra space shared above and below. Wraps at word boundaries, and inside a word only
// when the word alone is wider than the line.
//
//   StyledTextLayout layout(paragraph, look);
//   layout.layout(width);
//   item height = layout.height();  layout.draw(&painter, {0, 0});
//   if (auto target = layout.linkAt(pointer)) openInlineLink(*target);

#include "core/widgets/document/styled_paragraph.h"

#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>

class QPainter;

namespace orvane {

class StyledTextLayout
{
public:
    /// `wrap` false keeps every line as long as its text (code).
    StyledTextLayout(StyledParagraph paragraph, const InlineLook &look, bool wrap = true);
    ~StyledTextLayout();
    StyledTextLayout(const StyledTextLayout &) = delete;
    StyledTextLayout &operator=(const StyledTextLayout &) = delete;

    /// Lays the text out at `width` (no limit when it is not above 0). With `stopAfter` above 0,
    /// stops once that many lines are made.
    void layout(qreal width, int stopAfter = 0);

    const StyledParagraph &paragraph() const { return m_paragraph; }
    const QString &text() const { return m_paragraph.text; }
    /// The number of lines made (0 for the empty text).
    int lineCount() const;
    /// lineCount × the line height.
    qreal height() const;
    /// The width of the longest line, trailing blanks left out.
    qreal naturalWidth() const;
    /// The distance from the top to the baseline of line `index`.
    qreal baseline(int index) const;
    /// The ascent of line `index`.
    qreal ascent(int index) const;
    /// The offset just after line `index` (its trailing blanks included).
    qsizetype lineEnd(int index) const;
    /// The line that holds the point (x, y), or -1 when it lies below or above every line.
    int lineAt(qreal y) const;
    /// The line height.
    qreal lineHeight() const { return m_lineHeight; }

    /// Draws the text with its top left at `origin`.
    void draw(QPainter *painter, QPointF origin) const;
    /// The target of the link under `point` (relative to the layout's top left), if any.
    std::optional<QString> linkAt(QPointF point) const;

private:
    StyledParagraph m_paragraph;
    qreal m_lineHeight;
    qreal m_baselineOffset;
    std::unique_ptr<QTextLayout> m_layout;
};

} // namespace orvane
