#pragma once

// The escapers of the printable page. Nothing taken from a note reaches the page unescaped: text
// content goes through escapeHtmlText (or _lines, which also keeps line breaks), attribute values
// in double quotes through escapeHtmlAttribute.

#include <QString>

namespace orvane {

/// `text` with & < > " ' / as "&amp;", "&lt;", "&gt;", "&quot;", "&#39;" and "&#47;".
QString escapeHtmlText(const QString &text);
/// `text` with & < > " as "&amp;", "&lt;", "&gt;" and "&quot;", for a double-quoted attribute.
QString escapeHtmlAttribute(const QString &text);
/// escapeHtmlText, then every line feed as "<br>".
QString _lines(const QString &text);

} // namespace orvane
