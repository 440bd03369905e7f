#pragma once

// A paragraph of a note ready to be laid out: its characters, the character formats of its
// inline runs (bold, italic, inline code, links) and where its links lie. The note's own
// characters are only ever set as plain text into a text layout, never read as markup, so a
// note that says "<b>x</b>" or "&amp;" shows exactly that.
//
//   const InlineLook look = InlineLook::of(OrvaneType::standard().body, colors, colors.ink);
//   const StyledParagraph paragraph = styledParagraph(parseInlineRuns(block.text), look);
//   StyledTextLayout layout(paragraph, look);  // styled_text_layout.h
//
// Image runs are no part of a paragraph: views show each image as an item of its own between
// the text around it (inlinePieces).

#include "core/text/inline_markup.h"
#include "core/theme/orvane_colors.h"
#include "core/theme/orvane_type.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <optional>

namespace orvane {

/// How a paragraph's text is drawn: its base font and colour, its line height, and the theme
/// colours that links and inline code take.
struct InlineLook {
    QFont font;
    /// The base font's size in logical pixels.
    qreal pixelSize = 16;
    /// The height of every line in logical pixels.
    qreal lineHeight = 16 * 1.3;
    QColor color;
    QColor accent;
    QColor ink;
    QColor accentSoft;
    /// A line through every character, in the run's colour.
    bool strikeOut = false;

    /// The look of `style` at its own size (or at `baseSize` when given), in `color`, with the
    /// line height factor of the style (or `height` when given); italic for `italic`.
    static InlineLook of(const OrvaneTextStyle &style, const OrvaneColors &colors, const QColor &color,
                         qreal baseSize = 0, qreal height = 0, bool italic = false);
};

/// A link of a paragraph: the characters [start, start + length) open `target` when tapped.
struct StyledLink {
    qsizetype start = 0;
    qsizetype length = 0;
    QString target;

    bool operator==(const StyledLink &) const = default;
};

/// Characters with their formats and links. Every character belongs to exactly one format range,
/// in order.
struct StyledParagraph {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QList<StyledLink> links;

    /// The characters [from, to) with their formats. A live slice keeps a link only when it starts
    /// inside the range (cut to the range); a slice for measuring keeps none.
    StyledParagraph slice(qsizetype from, qsizetype to, bool live) const;
};

/// The format of one run over the look: italic slants, bold sets weight 700, a link takes
/// `accent` with an underline in `accent` at 60 % opacity, inline code the `mono` family at 0.88
/// of the size in `ink` on `accentSoft` (over a link's colour, keeping its underline).
QTextCharFormat runFormat(const InlineRun &run, const InlineLook &look);

/// The runs as one paragraph; image runs are left out, each link run is a link of its own.
StyledParagraph styledParagraph(const QList<InlineRun> &runs, const InlineLook &look);
/// `text` as it stands, in the base look.
StyledParagraph plainParagraph(const QString &text, const InlineLook &look);

/// Opens a link target with the desktop's URL handler when it is an http or https address;
/// anything else (another scheme, no scheme, a target that does not parse) is ignored. True when
/// the handler was asked and accepted.
bool openInlineLink(const QString &target);

/// A stretch of a block's inline content: text runs, or one image.
struct InlinePiece {
    /// The text runs of a text piece; empty for an image.
    QList<InlineRun> runs;
    /// The image's source (an http(s) address or an attachment reference) of an image piece.
    std::optional<QString> imageSource;
    /// The image's alternative text.
    QString alt;
};

/// The runs of `text` cut at every image: consecutive text runs make one piece, every image run
/// one piece of its own, in order. The empty text gives none.
QList<InlinePiece> inlinePieces(const QString &text);

/// What stands in an image's place while it loads: its alternative text, or "[image]".
QString imagePlaceholder(const QString &alt);
/// What stands in its place when it cannot be had: "Image not available on this device" for an
/// attachment without alternative text, the placeholder otherwise.
QString imageFailureText(const QString &source, const QString &alt);

} // namespace orvane

Q_DECLARE_METATYPE(orvane::StyledParagraph)
Q_DECLARE_METATYPE(QList<orvane::InlineRun>)
