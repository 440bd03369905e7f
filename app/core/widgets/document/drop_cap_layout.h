#pragma once

// The layout of a paragraph that opens with a drop capital: its first character drawn large
// beside the first two lines of the rest, and what does not fit beside it below at full width.
//
// With s the font size of the paragraph's style before the text scale and h its line height
// factor, the capital is set at (h·s + 0.6·s) / 0.6, weight 500, on a line of its own height.
// The rest is laid out beside it, in a column W − capital width − 10 wide (at least 1, at most
// W). Fewer than two lines there: no capital, the paragraph is plain text. Two: all of it goes
// beside the capital. More: it is cut at the end of the second line and, while the text before
// the cut still takes more than two lines on its own, the cut moves back to an earlier space (at
// most 12 measurements). The capital's top is the second line's baseline less the capital's
// ascent and 0.18·s·(text scale), so it stands on the line it ends with.
//
//   const DropCap cap = layoutDropCap({paragraph, look, style.baseSize, style.height, style.scale}, width);
//   if (cap.hasCap) ... draw cap.cap at (0, cap.capTop), cap.head at (cap.capWidth + 10, 0),
//                       cap.tail at (0, cap.headHeight)

#include "core/widgets/document/styled_paragraph.h"
#include "core/widgets/document/styled_text_layout.h"

#include <QString>

#include <functional>
#include <memory>

namespace orvane {

/// What to lay out.
struct DropCapInput {
    /// The whole paragraph.
    StyledParagraph paragraph;
    /// Its look.
    InlineLook look;
    /// The style's font size before the text scale (16 when the style has none).
    qreal fontSize = 16;
    /// The style's line height factor (1.3 when the style has none).
    qreal heightFactor = 1.3;
    /// The text scale.
    qreal textScale = 1;
    /// Marked-up text: only U+0020 counts as a blank at the cut, and links keep working in the
    /// head and the tail when they begin there.
    bool rich = false;
};

/// The laid-out paragraph.
struct DropCap {
    /// False: the paragraph is plain text at full width (`whole`), or nothing for empty text.
    bool hasCap = false;
    /// The paragraph as ordinary text when it has no capital.
    std::shared_ptr<StyledTextLayout> whole;
    /// The capital, the text beside it and the text below (null when empty).
    std::shared_ptr<StyledTextLayout> cap;
    std::shared_ptr<StyledTextLayout> head;
    std::shared_ptr<StyledTextLayout> tail;
    /// The capital's font size in logical pixels (text scale included).
    qreal capFontSize = 0;
    qreal capWidth = 0;
    /// From the capital's top to its baseline.
    qreal capAscent = 0;
    /// Where the capital's top lies, from the paragraph's top.
    qreal capTop = 0;
    /// The width of the column beside the capital.
    qreal besideWidth = 0;
    /// The baseline of the last line beside the capital.
    qreal baseline = 0;
    /// The height of the text beside the capital (the height of that row).
    qreal headHeight = 0;
    /// The whole height.
    qreal height = 0;
    /// How many times the head was measured while backing off.
    int measurements = 0;
};

/// The gap between the capital and the text beside it.
inline constexpr qreal kDropCapGap = 10;
/// The most back-off measurements per layout.
inline constexpr int kDropCapMaxMeasurements = 12;

/// The font size of the capital before the text scale: (h·s + 0.6·s) / 0.6.
qreal dropCapFontSize(qreal fontSize, qreal heightFactor);

/// The back-off of the cut: while `cut` lies before the end of `rest` and `headLines` (the lines
/// of the head that ends at a given offset, blanks before it left out) says more than two, moves
/// the cut to the last space at or before cut − 2 (stopping when there is none, or it is the first
/// character). At most 12 measurements; the cut found after the last is kept unmeasured.
/// `measurements` receives the number of measurements made.
qsizetype backOffDropCapCut(const QString &rest, qsizetype cut, bool rich,
                            const std::function<int(qsizetype headEnd)> &headLines, int *measurements = nullptr);

/// Lays the paragraph out for `width`.
DropCap layoutDropCap(const DropCapInput &input, qreal width);

} // namespace orvane
