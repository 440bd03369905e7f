#pragma once

// White space as the note text, the transcripts and the generated text understand it: every
// character with the Unicode White_Space property plus U+FEFF (a byte-order mark that pasted or
// imported text often starts with). QString::trimmed misses U+FEFF, and QChar::isSpace follows
// the Unicode version Qt was built with; this set is fixed.

#include <QChar>
#include <QString>

namespace orvane {

/// True for a Unicode White_Space character or U+FEFF.
constexpr bool isWs(char16_t c) noexcept
{
    switch (c) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
    case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return false;
    }
}

/// True for a Unicode White_Space character or U+FEFF.
constexpr bool isWs(QChar c) noexcept
{
    return isWs(c.unicode());
}

/// The isWs set as the body of a PCRE2 character class, for building `[...]` by hand.
inline constexpr char16_t kWsClassBody[] =
    u"\\x{0009}-\\x{000D}\\x{0020}\\x{0085}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}"
    u"\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

/// `text` without white space (isWs) at both ends.
QString trimWs(const QString &text);
/// `text` without white space (isWs) at its start.
QString trimWsStart(const QString &text);
/// `text` without white space (isWs) at its end.
QString trimWsEnd(const QString &text);

} // namespace orvane
