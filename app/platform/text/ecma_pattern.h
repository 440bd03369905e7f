#pragma once

// Rewrites an ECMAScript regular expression into PCRE2 syntax with the same meaning, for
// EcmaRegex. The two dialects agree on most syntax; they differ where it matters to us:
// - `\s` / `\S`: ECMAScript white space (isWs), not PCRE's ASCII set;
// - `.`: any code unit but the line terminators \n \r U+2028 U+2029 (all of them with dotAll);
// - `^` / `$`: start and end of the input only (no match before a final newline), or, with
//   multiline, also after / before each line terminator (\n \r U+2028 U+2029, not only \n);
// - escapes PCRE gives a meaning ECMAScript does not (`\a \e \h \v \A \z \Q \p` ...) become the
//   plain letter (`\v` the vertical tab), `\uXXXX` and `\cX` become code points;
// - inside a class, `[` is literal (PCRE would read `[:alpha:]`), `\b` is the backspace, and a
//   hyphen next to a class escape (`[\s-x]`) is a literal hyphen rather than a PCRE error;
// - `[]` never matches and `[^]` matches any code unit.
// `\w \d \b` stay ASCII because the pattern is compiled without Unicode properties.

#include <QString>

namespace orvane::detail {

/// The PCRE2 form of an ECMAScript pattern, or an error for what has no PCRE2 form.
struct EcmaTranslation {
    QString pattern;
    QString error;
};

/// Translates `source` (ECMAScript syntax, no `u` flag) for QRegularExpression.
EcmaTranslation translateEcmaPattern(const QString &source, bool multiline, bool dotAll);

} // namespace orvane::detail
