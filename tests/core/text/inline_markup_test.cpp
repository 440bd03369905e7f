#include "core/text/inline_markup.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// The fields of a run that a case names; anything not named is expected at its default.
struct R {
    QString text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    std::optional<QString> link;
    std::optional<int> linkIndex;
    bool bareUrl = false;
    std::optional<QString> imageSrc;
};

R plain(const QString &text)
{
    return R{text};
}

R linked(const QString &text, const QString &link, int index, bool bold = false)
{
    R r{text};
    r.link = link;
    r.linkIndex = index;
    r.bold = bold;
    return r;
}

R bare(const QString &text, const QString &link, int index)
{
    R r = linked(text, link, index);
    r.bareUrl = true;
    return r;
}

struct InlineCase {
    const char *what;
    QString text;
    QList<R> runs;
};

std::ostream &operator<<(std::ostream &os, const InlineCase &c)
{
    return os << c.what;
}

class InlineMarkupRuns : public ::testing::TestWithParam<InlineCase>
{
};

TEST_P(InlineMarkupRuns, SplitsTheTextIntoStyledRuns)
{
    const InlineCase &c = GetParam();
    const QList<InlineRun> runs = parseInlineRuns(c.text);
    ASSERT_EQ(runs.size(), c.runs.size());
    for (qsizetype i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        const InlineRun &got = runs[i];
        const R &want = c.runs[i];
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.bold, want.bold);
        EXPECT_EQ(got.italic, want.italic);
        EXPECT_EQ(got.code, want.code);
        EXPECT_EQ(got.link, want.link);
        EXPECT_EQ(got.linkIndex, want.linkIndex);
        EXPECT_EQ(got.isBareUrl, want.bareUrl);
        EXPECT_EQ(got.imageSrc, want.imageSrc);
    }
}

const QString kHex = u"0123456789abcdef0123456789abcdef"_s;
const QString kNotImages =
    u"![a](attachments/"_s + kHex.toUpper() + u".jpg) ![b](attachments/"_s + kHex + u".gif)"_s;

INSTANTIATE_TEST_SUITE_P(
    InlineMarkup, InlineMarkupRuns,
    ::testing::Values(
        InlineCase{"empty text", u""_s, {}},
        InlineCase{"plain text with the entity decoded", u"a&nbsp;b &amp; c"_s, {plain(u"a\u00A0b &amp; c"_s)}},
        InlineCase{"bold word", u"**word**"_s, {R{u"word"_s, true}}},
        InlineCase{"two stars, a word, one star", u"**word*"_s, {plain(u"*"_s), R{u"word"_s, false, true}}},
        InlineCase{"italic inside bold", u"**a *b* c**"_s,
                   {R{u"a "_s, true}, R{u"b"_s, true, true}, R{u" c"_s, true}}},
        InlineCase{"code keeps stars and the entity", u"x `a*b*&nbsp;` y"_s,
                   {plain(u"x "_s), R{u"a*b*&nbsp;"_s, false, false, true}, plain(u" y"_s)}},
        InlineCase{"snake case stays plain", u"snake_case_word"_s, {plain(u"snake_case_word"_s)}},
        InlineCase{"underscores after a space are italic", u"an _it_ word"_s,
                   {plain(u"an "_s), R{u"it"_s, false, true}, plain(u" word"_s)}},
        InlineCase{"an underscore right after markup stands at the start", u"**b**_i_"_s,
                   {R{u"b"_s, true}, R{u"i"_s, false, true}}},
        InlineCase{"a link label with bold shares one link number",
                   u"[see **this** now](https://x.io/a)"_s,
                   {linked(u"see "_s, u"https://x.io/a"_s, 0), linked(u"this"_s, u"https://x.io/a"_s, 0, true),
                    linked(u" now"_s, u"https://x.io/a"_s, 0)}},
        InlineCase{"a www address then a full stop", u"go to www.example.com."_s,
                   {plain(u"go to "_s), bare(u"www.example.com"_s, u"https://www.example.com"_s, 0), plain(u"."_s)}},
        InlineCase{"an address after a letter, @, / or . is not bare", u"x@www.a.com and a.http://b.io"_s,
                   {plain(u"x@www.a.com and a.http://b.io"_s)}},
        InlineCase{"an address right after markup is bare", u"**b**http://c.io"_s,
                   {R{u"b"_s, true}, bare(u"http://c.io"_s, u"http://c.io"_s, 0)}},
        InlineCase{"links and a bare address are numbered in reading order",
                   u"[a](http://a.io) [b](https://b.io) HTTPS://c.io"_s,
                   {linked(u"a"_s, u"http://a.io"_s, 0), plain(u" "_s), linked(u"b"_s, u"https://b.io"_s, 1),
                    plain(u" "_s), bare(u"HTTPS://c.io"_s, u"HTTPS://c.io"_s, 2)}},
        InlineCase{"a bare address inside a label takes the next number",
                   u"[go http://in.io now](https://out.io)"_s,
                   {linked(u"go "_s, u"https://out.io"_s, 0), bare(u"http://in.io"_s, u"http://in.io"_s, 1),
                    linked(u" now"_s, u"https://out.io"_s, 0)}},
        InlineCase{"an image keeps its alt text as written", u"![a&nbsp;b](attachments/"_s + kHex + u".png)"_s,
                   {R{u"a&nbsp;b"_s, false, false, false, {}, {}, false, u"attachments/"_s + kHex + u".png"_s}}},
        InlineCase{"upper-case hex or another extension is no image", kNotImages, {plain(kNotImages)}}));

TEST(InlineMarkupProbe, TellsWhetherAnyMarkupIsPresent)
{
    const struct {
        QString text;
        bool markup;
    } cases[] = {
        {u"plain words"_s, false}, {u"snake_case_word"_s, false}, {u"a&nbsp;b"_s, true},
        {u"**b**"_s, true},        {u"*i*"_s, true},              {u"_i_"_s, true},
        {u"`c`"_s, true},          {u"www.x.com"_s, true},        {u"[l](https://x.io)"_s, true},
        {u"[l](ftp://x.io)"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hasInlineMarkup(c.text), c.markup) << c.text.toStdString();
}

TEST(InlineMarkupProbe, DecodesOnlyTheNoBreakSpace)
{
    EXPECT_EQ(decodeEntities(u"a&nbsp;&nbsp;b&amp;&lt;"_s), u"a\u00A0\u00A0b&amp;&lt;"_s);
}

} // namespace
