#pragma once

// White space as transcripts and generated text understand it: the Unicode White_Space
// characters plus U+FEFF, which is also what `\s` means in the patterns of the stitcher and the
// sanitiser (QChar::isSpace and QString::trimmed miss U+FEFF).

#include <QString>

namespace orvane::textws {

/// True for a Unicode White_Space character or U+FEFF.
constexpr bool isWhiteSpace(char16_t c) noexcept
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

/// The same set as the body of a PCRE2 character class, for `[...]`.
inline constexpr char16_t kClassBody[] =
    u"\\x{0009}-\\x{000D}\\x{0020}\\x{0085}\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}"
    u"\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

/// `text` without white space at either end.
inline QString trim(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isWhiteSpace(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

/// `text` without white space at its end.
inline QString trimEnd(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && isWhiteSpace(text.at(end - 1).unicode()))
        --end;
    return text.left(end);
}

} // namespace orvane::textws
