/*
 * Builds the lookup table from highlighter class to text style. codeBaseStyle gives the common
 * style, codeTheme derives six variants from it and assigns them to the class names, and find
 * looks a name up for the code that draws.
 */
#include "core/widgets/document/code_theme.h"

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Green, copper, ochre and teal: legible on the warm light paper and on the dark one alike.
constexpr QRgb kStringColor = 0xFF8FA76B;
constexpr QRgb kNumberColor = 0xFFCB7C4D;
constexpr QRgb kTypeColor = 0xFFD8A24A;
constexpr QRgb kClassColor = 0xFF6FA6B5;

} // namespace

// Compares whole names and case: an unlisted "title.other" does not fall back to "title". The
// pointer leads into entries, so it holds only while the theme lives and its list is unchanged.
const CodeStyle *CodeTheme::find(QStringView className) const
{
    for (const CodeThemeEntry &entry : entries) {
        if (entry.className == className)
            return &entry.style;
    }
    return nullptr;
}

QStringList CodeTheme::classNames() const
{
    QStringList names;
    names.reserve(entries.size());
    for (const CodeThemeEntry &entry : entries)
        names.append(entry.className);
    return names;
}

CodeTheme codeTheme(const OrvaneColors &colors, const CodeStyle &base)
{
    // The slant is always set, so an italic base does not carry over: every variant but the
    // comment one is upright.
    const auto coloured = [&base](const QColor &color, bool italic = false) {
        CodeStyle style = base;
        style.color = color;
        style.italic = italic;
        return style;
    };
    const CodeStyle comment = coloured(colors.muted, true);
    const CodeStyle keyword = coloured(colors.accent);
    const CodeStyle string = coloured(QColor::fromRgba(kStringColor));
    const CodeStyle number = coloured(QColor::fromRgba(kNumberColor));
    const CodeStyle type = coloured(QColor::fromRgba(kTypeColor));
    const CodeStyle klass = coloured(QColor::fromRgba(kClassColor));

    CodeTheme theme;
    // The order here is the order classNames returns. A name listed twice would get the style of
    // its first entry.
    theme.entries = {
        {u"comment"_s, comment},     {u"quote"_s, comment},

        {u"keyword"_s, keyword},     {u"built_in"_s, keyword},    {u"literal"_s, keyword},
        {u"selector-tag"_s, keyword}, {u"section"_s, keyword},

        {u"string"_s, string},       {u"meta-string"_s, string},  {u"regexp"_s, string},
        {u"addition"_s, string},

        {u"number"_s, number},       {u"symbol"_s, number},       {u"bullet"_s, number},
        {u"link"_s, number},

        {u"type"_s, type},           {u"attr"_s, type},           {u"attribute"_s, type},
        {u"name"_s, type},           {u"tag"_s, type},            {u"meta"_s, type},
        {u"title.function"_s, type},

        {u"class"_s, klass},         {u"title"_s, klass},
    };
    return theme;
}

CodeStyle codeBaseStyle(const OrvaneType &type, const OrvaneColors &colors)
{
    CodeStyle style;
    style.text = type.mono;
    style.text.baseSize = 13;
    style.text.height = 1.5;
    style.text.letterSpacing = 0;
    style.color = colors.ink;
    return style;
}

} // namespace orvane
