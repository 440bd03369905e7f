#include "platform/text/ecma_pattern.h"

#include "platform/text/trim.h"

namespace orvane::detail {

namespace {

using namespace Qt::StringLiterals;

QString codePoint(char32_t c)
{
    return u"\\x{"_s + QString::number(static_cast<uint>(c), 16).toUpper() + u'}';
}

// Class bodies (without brackets) for the white-space set and its complement, derived from isWs
// so that `\s` and trimWs can never disagree.
struct WsSets {
    QString ws;
    QString notWs;
};

const WsSets &wsSets()
{
    static const WsSets sets = [] {
        WsSets s;
        auto addRange = [](QString &out, char32_t first, char32_t last) {
            out += codePoint(first);
            if (last > first)
                out += u'-' + codePoint(last);
        };
        // White space lies in the BMP; everything between its runs, and above, is not white space.
        char32_t gapStart = 0;
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            if (!isWs(static_cast<char16_t>(c)))
                continue;
            char32_t last = c;
            while (last < 0xFFFF && isWs(static_cast<char16_t>(last + 1)))
                ++last;
            addRange(s.ws, c, last);
            if (c > gapStart)
                addRange(s.notWs, gapStart, c - 1);
            gapStart = last + 1;
            c = last;
        }
        addRange(s.notWs, gapStart, 0x10FFFF);
        return s;
    }();
    return sets;
}

// The ECMAScript line terminators, as a class body. A function rather than a global: patterns
// may be compiled during static initialisation of other files.
QString lineTerminators()
{
    return QStringLiteral("\\n\\r\\x{2028}\\x{2029}");
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiAlnum(QChar c)
{
    return isAsciiLetter(c) || isAsciiDigit(c);
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

class Translator
{
public:
    Translator(const QString &source, bool multiline, bool dotAll)
        : m_src(source)
        , m_multiline(multiline)
        , m_dotAll(dotAll)
        , m_namedGroups(hasNamedGroups(source))
    {
    }

    EcmaTranslation run()
    {
        while (m_i < m_src.size() && m_error.isEmpty()) {
            const QChar c = m_src.at(m_i);
            switch (c.unicode()) {
            case u'\\':
                escapeOutsideClass();
                break;
            case u'[':
                characterClass();
                break;
            case u'.':
                m_out += m_dotAll ? u"(?s:.)"_s : u"[^"_s + lineTerminators() + u']';
                ++m_i;
                break;
            case u'^':
                m_out += m_multiline ? u"(?<![^"_s + lineTerminators() + u"])"_s : u"\\A"_s;
                ++m_i;
                break;
            case u'$':
                m_out += m_multiline ? u"(?![^"_s + lineTerminators() + u"])"_s : u"\\z"_s;
                ++m_i;
                break;
            default:
                m_out += c;
                ++m_i;
            }
        }
        if (!m_error.isEmpty())
            return {QString(), m_error};
        return {m_out, QString()};
    }

private:
    static bool hasNamedGroups(const QString &source)
    {
        for (qsizetype i = source.indexOf(u"(?<"); i >= 0; i = source.indexOf(u"(?<", i + 3)) {
            if (i + 3 < source.size() && source.at(i + 3) != u'=' && source.at(i + 3) != u'!')
                return true;
        }
        return false;
    }

    QChar at(qsizetype i) const { return i < m_src.size() ? m_src.at(i) : QChar(); }

    int hexRun(qsizetype from, int digits) const
    {
        int value = 0;
        for (int k = 0; k < digits; ++k) {
            const int h = hexValue(at(from + k));
            if (h < 0)
                return -1;
            value = value * 16 + h;
        }
        return value;
    }

    // Escapes that mean the same inside and outside a class. m_i is on the backslash; returns
    // false when the escape is not one of them.
    bool characterEscape()
    {
        const QChar e = at(m_i + 1);
        switch (e.unicode()) {
        case u'f':
        case u'n':
        case u'r':
        case u't':
            m_out += u'\\';
            m_out += e;
            m_i += 2;
            return true;
        case u'v':
            m_out += codePoint(0x0B);
            m_i += 2;
            return true;
        case u'0':
            if (!isAsciiDigit(at(m_i + 2))) {
                m_out += codePoint(0);
                m_i += 2;
                return true;
            }
            return false;
        case u'x': {
            const int value = hexRun(m_i + 2, 2);
            if (value < 0)
                return false;
            m_out += codePoint(char32_t(value));
            m_i += 4;
            return true;
        }
        case u'u': {
            const int unit = hexRun(m_i + 2, 4);
            if (unit < 0)
                return false;
            if (QChar::isHighSurrogate(char16_t(unit)) && at(m_i + 6) == u'\\' && at(m_i + 7) == u'u') {
                const int low = hexRun(m_i + 8, 4);
                if (low >= 0 && QChar::isLowSurrogate(char16_t(low))) {
                    m_out += codePoint(QChar::surrogateToUcs4(char16_t(unit), char16_t(low)));
                    m_i += 12;
                    return true;
                }
            }
            if (QChar::isSurrogate(char16_t(unit))) {
                m_error = u"A lone surrogate escape (\\u%1) is not supported"_s.arg(unit, 4, 16, QChar(u'0'));
                return true;
            }
            m_out += codePoint(char32_t(unit));
            m_i += 6;
            return true;
        }
        default:
            return false;
        }
    }

    // Whatever characterEscape does not handle: a letter PCRE would read as special stands for
    // itself, other characters are escaped literals in both dialects.
    void identityEscape()
    {
        const QChar e = at(m_i + 1);
        if (e.isNull()) {
            m_out += u'\\'; // a trailing backslash: let the compiler report it
            ++m_i;
            return;
        }
        if (isAsciiAlnum(e)) {
            m_out += e;
        } else if (e.unicode() < 0x80) {
            m_out += u'\\';
            m_out += e;
        } else {
            m_out += e; // a non-ASCII code unit (or the first half of a pair) needs no escape
        }
        m_i += 2;
    }

    // `\c` plus a letter is a control character; otherwise the backslash is literal.
    bool controlEscape(bool insideClass)
    {
        const QChar letter = at(m_i + 2);
        const bool valid = isAsciiLetter(letter) || (insideClass && (isAsciiDigit(letter) || letter == u'_'));
        if (!valid) {
            m_out += u"\\\\"_s;
            ++m_i; // the "c" is read again as a plain character
            return true;
        }
        m_out += codePoint(letter.unicode() % 32);
        m_i += 3;
        return true;
    }

    void escapeOutsideClass()
    {
        const QChar e = at(m_i + 1);
        switch (e.unicode()) {
        case u's':
            m_out += u'[' + wsSets().ws + u']';
            m_i += 2;
            return;
        case u'S':
            m_out += u'[' + wsSets().notWs + u']';
            m_i += 2;
            return;
        case u'd':
        case u'D':
        case u'w':
        case u'W':
        case u'b':
        case u'B':
            m_out += u'\\';
            m_out += e;
            m_i += 2;
            return;
        case u'c':
            controlEscape(false);
            return;
        case u'k':
            if (m_namedGroups) {
                m_out += u"\\k"_s;
                m_i += 2;
                return;
            }
            break;
        default:
            if (e >= u'1' && e <= u'9') {
                m_out += u'\\'; // a back-reference; the digits follow as plain characters
                ++m_i;
                return;
            }
            if (e == u'0' && isAsciiDigit(at(m_i + 2))) {
                m_out += u'\\'; // a legacy octal escape, read alike by PCRE
                ++m_i;
                return;
            }
            break;
        }
        if (!characterEscape())
            identityEscape();
    }

    void characterClass()
    {
        ++m_i; // '['
        const bool negated = at(m_i) == u'^';
        if (negated)
            ++m_i;
        if (at(m_i) == u']') {
            m_out += negated ? u"(?s:.)"_s : u"(?:(?!))"_s;
            ++m_i;
            return;
        }
        m_out += negated ? u"[^"_s : u"["_s;
        m_rangeHyphenAt = -1;
        m_afterClassEscape = false;
        bool first = true;
        while (m_i < m_src.size() && m_src.at(m_i) != u']' && m_error.isEmpty()) {
            const QChar c = m_src.at(m_i);
            if (c == u'\\') {
                escapeInsideClass();
            } else if (c == u'[') {
                m_out += u"\\["_s;
                ++m_i;
                emitted();
            } else if (c == u'-') {
                const bool literal = first || m_afterClassEscape || at(m_i + 1) == u']';
                if (literal) {
                    m_out += u"\\-"_s;
                    emitted();
                } else {
                    m_out += u'-';
                    emitted();
                    m_rangeHyphenAt = m_out.size() - 1;
                }
                ++m_i;
            } else {
                m_out += c;
                ++m_i;
                emitted();
            }
            first = false;
        }
        if (m_i < m_src.size() && m_src.at(m_i) == u']') {
            m_out += u']';
            ++m_i;
        }
        // an unterminated class is left open for the compiler to report
    }

    void emitted()
    {
        m_rangeHyphenAt = -1;
        m_afterClassEscape = false;
    }

    // A set such as \s or \d cannot end a range: ECMAScript then reads the hyphen literally.
    void classSet(const QString &body)
    {
        if (m_rangeHyphenAt >= 0 && m_rangeHyphenAt == m_out.size() - 1)
            m_out.replace(m_rangeHyphenAt, 1, u"\\-"_s);
        m_out += body;
        m_i += 2;
        m_rangeHyphenAt = -1;
        m_afterClassEscape = true;
    }

    void escapeInsideClass()
    {
        const QChar e = at(m_i + 1);
        switch (e.unicode()) {
        case u's':
            classSet(wsSets().ws);
            return;
        case u'S':
            classSet(wsSets().notWs);
            return;
        case u'd':
        case u'D':
        case u'w':
        case u'W':
            classSet(u"\\"_s + e);
            return;
        case u'b':
            m_out += codePoint(0x08);
            m_i += 2;
            emitted();
            return;
        case u'c':
            controlEscape(true);
            emitted();
            return;
        default:
            break;
        }
        if (!characterEscape())
            identityEscape();
        emitted();
    }

    const QString &m_src;
    const bool m_multiline;
    const bool m_dotAll;
    const bool m_namedGroups;
    qsizetype m_i = 0;
    QString m_out;
    QString m_error;
    qsizetype m_rangeHyphenAt = -1; // output index of a hyphen that would start a range
    bool m_afterClassEscape = false; // the last class item was a set (\s, \d ...)
};

} // namespace

EcmaTranslation translateEcmaPattern(const QString &source, bool multiline, bool dotAll)
{
    return Translator(source, multiline, dotAll).run();
}

} // namespace orvane::detail
