#pragma once

// Inline markup inside a block's text: images, links, inline code, bold, italic, bare web
// addresses and the entity "&nbsp;". parseInlineRuns splits a text into styled pieces for the
// document renderer and the print writer:
//
//   for (const InlineRun &run : parseInlineRuns(block.text)) {
//       if (run.imageSrc) ... else if (run.link) ... else ...
//   }
//
// Each pattern is tried on the text that remains after the markup already consumed, so
// look-behind conditions see nothing before that point.

#include "platform/text/ecma_regex.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

/// One piece of a text, in reading order.
struct InlineRun {
    /// The characters to show (an image's alternative text).
    QString text;
    bool bold = false;
    bool italic = false;
    /// An inline code span.
    bool code = false;
    /// The target of the link (or bare address) the piece belongs to.
    std::optional<QString> link;
    /// Which link occurrence, from 0 over the whole text; all pieces of one link share it.
    std::optional<int> linkIndex;
    /// The piece is a bare web address.
    bool isBareUrl = false;
    /// An image's source: an http(s) address or an attachment reference.
    std::optional<QString> imageSrc;
};

/// An image, "![alt](src)": group 1 the alternative text, group 2 an http(s) address or an
/// attachment reference ("attachments/" + 32 lower-case hex digits + ".jpg" or ".png").
const EcmaRegex &inlineImageRe();

/// The styled pieces of `text`; the empty text gives none. Links and bare addresses are numbered
/// in the order they are met.
QList<InlineRun> parseInlineRuns(const QString &text);

/// True when any inline pattern matches anywhere in `text` or it holds "&nbsp;".
bool hasInlineMarkup(const QString &text);

/// `text` with every "&nbsp;" replaced by U+00A0; no other entity is decoded.
QString decodeEntities(const QString &text);

} // namespace orvane
