#pragma once

// Cleans text written by a language model (on the device or by the cloud service) before it is
// parsed into note blocks: line breaks spelled as backslash-n, decorative rules before the
// content, closing "end of document" lines, and LaTeX math although the prompts ask for plain
// symbols. Markdown structure, inline markup and ordinary text pass unchanged.

#include <QString>

namespace orvane {

/// The sanitised text.
QString sanitizeGeneratedText(const QString &text);

} // namespace orvane
