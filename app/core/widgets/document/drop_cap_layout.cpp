/*
 * Splits a paragraph into a large first character, a head beside it and a tail below.
 * layoutDropCap lays out the rest in the narrow column once to learn where its second line ends,
 * lets backOffDropCapCut move that cut back if needed, and only then lays out the final slices of
 * the original paragraph. Offsets within the rest exclude the capital, so its length is added back
 * when slicing the whole.
 */
#include "core/widgets/document/drop_cap_layout.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr qreal kCapLift = 0.18;

bool isBlank(QChar c, bool rich)
{
    // Marked-up text is cut at spaces only, as its pieces carry their own styles.
    return rich ? c == u' ' : c.isSpace();
}

qsizetype trimmedEnd(const QString &text, qsizetype end, bool rich)
{
    while (end > 0 && isBlank(text.at(end - 1), rich))
        --end;
    return end;
}

qsizetype trimmedStart(const QString &text, qsizetype start, bool rich)
{
    while (start < text.size() && isBlank(text.at(start), rich))
        ++start;
    return start;
}

std::shared_ptr<StyledTextLayout> laidOut(const StyledParagraph &paragraph, const InlineLook &look, qreal width,
                                          int stopAfter = 0)
{
    auto layout = std::make_shared<StyledTextLayout>(paragraph, look);
    layout->layout(width, stopAfter);
    return layout;
}

} // namespace

qreal dropCapFontSize(qreal fontSize, qreal heightFactor)
{
    // With size 16 and factor 1.3 this is (20.8 + 9.6) / 0.6, about 50.7.
    return (heightFactor * fontSize + 0.6 * fontSize) / 0.6;
}

qsizetype backOffDropCapCut(const QString &rest, qsizetype cut, bool rich,
                            const std::function<int(qsizetype headEnd)> &headLines, int *measurements)
{
    int measured = 0;
    while (cut < rest.size() && measured < kDropCapMaxMeasurements) {
        ++measured;
        if (headLines(trimmedEnd(rest, cut, rich)) <= 2)
            break;
        // Starting at cut − 2 skips a space right before the cut, which would give the same
        // trimmed head again: in "one two three" a cut at 8 moves to 3, not to 7. The guard
        // matters because lastIndexOf takes a negative start as counted from the end of the
        // string.
        const qsizetype space = cut - 2 >= 0 ? rest.lastIndexOf(u' ', cut - 2) : -1;
        if (space <= 0)
            break;
        cut = space;
    }
    if (measurements)
        *measurements = measured;
    return cut;
}

DropCap layoutDropCap(const DropCapInput &input, qreal width)
{
    DropCap result;
    const StyledParagraph &whole = input.paragraph;
    if (whole.text.isEmpty())
        return result;
    const InlineLook &look = input.look;
    const qreal scale = input.textScale;

    // The first character; a character beyond the basic plane is two code units and stays whole.
    const qsizetype capLength = whole.text.at(0).isHighSurrogate() && whole.text.size() > 1 ? 2 : 1;

    InlineLook capLook = look;
    result.capFontSize = dropCapFontSize(input.fontSize, input.heightFactor) * scale;
    // The font is sized in points but the layout in pixels, so the paragraph's own ratio converts
    // the capital's size: 12 points at 16 pixels gives 0.75, and 50.7 pixels become about 38
    // points. Without a pixel size the fixed ratio avoids a division by zero.
    const qreal pointsPerPixel = look.pixelSize > 0 ? look.font.pointSizeF() / look.pixelSize : 0.75;
    capLook.font.setPointSizeF(result.capFontSize * pointsPerPixel);
    capLook.font.setWeight(QFont::Medium);
    capLook.pixelSize = result.capFontSize;
    capLook.lineHeight = result.capFontSize;
    capLook.strikeOut = false;
    const auto cap = laidOut(plainParagraph(whole.text.left(capLength), capLook), capLook, 0);
    result.capWidth = cap->naturalWidth();
    result.capAscent = cap->baseline(0);

    const qreal available = width;
    // At width 300 a capital 40 wide leaves 250; at width 30 the difference is −20 and the column
    // is held at 1.
    result.besideWidth = std::max<qreal>(1, std::min(available - result.capWidth - kDropCapGap, available));

    const StyledParagraph measuring = whole.slice(capLength, whole.text.size(), false);
    const QString &rest = measuring.text;
    const auto beside = laidOut(measuring, look, result.besideWidth);
    const int lines = beside->lineCount();
    // The capital's size, width and ascent are already filled in here, so callers must go by
    // `hasCap`, not by those values.
    if (lines < 2) {
        result.whole = laidOut(whole, look, available);
        result.height = result.whole->height();
        return result;
    }
    result.hasCap = true;
    result.cap = cap;
    result.baseline = beside->baseline(1);
    qsizetype cut = lines == 2 ? rest.size() : beside->lineEnd(1);

    const auto headLines = [&](qsizetype headEnd) {
        // Three lines are enough to tell whether the head exceeds two, so longer text need not be
        // laid out further.
        return laidOut(measuring.slice(0, headEnd, false), look, result.besideWidth, 3)->lineCount();
    };
    cut = backOffDropCapCut(rest, cut, input.rich, headLines, &result.measurements);

    const qsizetype headEnd = trimmedEnd(rest, cut, input.rich);
    const qsizetype tailStart = trimmedStart(rest, cut, input.rich);
    result.head = laidOut(whole.slice(capLength, capLength + headEnd, true), look, result.besideWidth);
    result.headHeight = result.head->height();
    // When only blanks follow the cut, the start reaches the end of the rest and the tail stays
    // null.
    if (tailStart < rest.size())
        result.tail = laidOut(whole.slice(capLength + tailStart, whole.text.size(), true), look, available);
    // Can be negative: baseline 40, ascent 45 and size 16 at scale 1 give 40 − 45 − 2.88 = −7.88,
    // above the paragraph's top.
    result.capTop = result.baseline - result.capAscent - kCapLift * input.fontSize * scale;
    result.height = result.headHeight + (result.tail ? result.tail->height() : 0);
    return result;
}

} // namespace orvane
