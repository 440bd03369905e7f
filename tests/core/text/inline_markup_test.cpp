/*
 * Checks that a text is split into the right styled runs, in two ways. A table of cases gives the
 * expected runs of chosen texts. A random test then feeds the same generated text to
 * parseInlineRuns and to a plain, slower splitter kept here, and demands equal runs. Two short
 * tests cover the yes-or-no question for markup and the decoding of entities, which the slower
 * splitter also calls.
 */
#include "core/text/inline_markup.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <random>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// The fields of a run that a case names; anything not named is expected at its default.
struct R {
    // The cases fill these fields by position, so their order matters: a text followed by false
    // and true is an italic run.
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

// The index numbers links in reading order from 0; runs cut from one label share it, as the three
// runs of "see **this** now" do.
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
    // Fatal, because the loop indexes the expected runs by the parsed size and could otherwise
    // read past their end.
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

// Must stay above kNotImages, which is built from it: constants in one file are initialised in the
// order of their definition.
const QString kHex = u"0123456789abcdef0123456789abcdef"_s;
const QString kNotImages =
    u"![a](attachments/"_s + kHex.toUpper() + u".jpg) ![b](attachments/"_s + kHex + u".gif)"_s;

// In "**word*" bold finds no closing pair, and italic cannot open at the first star because
// another star follows. So the first star stays text and the second opens the italic word.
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

// The splitting rules in their plainest form: every probe searches a fresh copy of the rest. The
// parser keeps matches between pieces instead; both must split every text alike.
class ReferenceSplitter
{
public:
    // Neither the runs nor the link counter is reset, so an instance serves one text; a second
    // call would add to the first result.
    QList<InlineRun> split(const QString &text)
    {
        parse(text, InlineRun{});
        return m_runs;
    }

private:
    // Style holds what the enclosing markup has set. Labels and emphasis are parsed by a nested
    // call that shares m_runs and m_links, so runs and numbers follow reading order. Each match
    // consumes at least one character, which ends the loop.
    void parse(const QString &text, const InlineRun &style)
    {
        static const EcmaRegex image(
            u"!\\[([^\\]]*)\\]\\((https?://[^\\s)]+|attachments/[0-9a-f]{32}\\.(?:jpg|png))\\)"_s);
        static const EcmaRegex link(u"\\[([^\\]]+)\\]\\((https?://[^\\s)]+)\\)"_s);
        static const EcmaRegex code(u"`([^`]+)`"_s);
        static const EcmaRegex bold(u"\\*\\*(.+?)\\*\\*"_s);
        static const EcmaRegex star(u"\\*([^*]+?)\\*"_s);
        // The checks around the underscores keep snake_case_word plain, since its first underscore
        // follows a letter. The content may not begin or end with white space.
        static const EcmaRegex under(u"(?<![A-Za-z0-9_])_(?=\\S)([^_]+?)(?<=\\S)_(?![A-Za-z0-9_])"_s);
        static const EcmaRegex url(u"(?<![\\w@/.])((?:https?://|www\\.)[^\\s<>]+)"_s, EcmaRegex::CaseInsensitive);
        static const EcmaRegex tail(u"[.,;:!?)\\]]+$"_s);
        // The place in this array is the kind that the branches below test, from 0 for an image to
        // 6 for a bare address.
        const EcmaRegex *probes[] = {&image, &link, &code, &bold, &star, &under, &url};
        qsizetype position = 0;
        while (position < text.size()) {
            // The lookbehinds see nothing before position in this copy, so an underscore right
            // after consumed markup counts as standing at the start.
            const QString rest = text.mid(position);
            EcmaMatch best;
            int kind = -1;
            for (int i = 0; i < 7; ++i) {
                const EcmaMatch m = probes[i]->match(rest);
                // The leftmost match wins. An image thus beats the link pattern, which can only
                // match one character later, at the bracket.
                if (m.hasMatch() && (kind < 0 || m.capturedStart() < best.capturedStart())) {
                    best = m;
                    kind = i;
                }
            }
            if (kind < 0) {
                piece(rest, style);
                return;
            }
            piece(rest.left(best.capturedStart()), style);
            qsizetype used = best.capturedLength();
            InlineRun inner = style;
            // Code and alt text go out as written, with no nested parse and no entity decoding, so
            // stars between backticks survive.
            if (kind == 0 || kind == 2) {
                inner.text = best.captured(1);
                inner.code = kind == 2;
                if (kind == 0)
                    inner.imageSrc = best.captured(2);
                m_runs.append(inner);
            } else if (kind == 1) {
                inner.link = best.captured(2);
                // The number is taken before the label is parsed, so the outer link gets 0 and a
                // bare address inside its label gets 1.
                inner.linkIndex = m_links++;
                parse(best.captured(1), inner);
            } else if (kind == 3) {
                inner.bold = true;
                parse(best.captured(1), inner);
            } else if (kind == 4 || kind == 5) {
                inner.italic = true;
                parse(best.captured(1), inner);
            } else {
                const QString address = best.captured(1);
                const QString shown = tail.replaceFirst(address, [](const EcmaMatch &) { return QString(); });
                // Starts from an empty run, so an address inside a label has its own link and
                // number; only bold and italic carry over.
                InlineRun run;
                run.text = shown;
                run.bold = style.bold;
                run.italic = style.italic;
                run.isBareUrl = true;
                run.link = shown.startsWith(u"www."_s, Qt::CaseInsensitive) ? u"https://"_s + shown : shown;
                run.linkIndex = m_links++;
                m_runs.append(run);
                used -= address.size() - shown.size();
            }
            position += best.capturedStart() + used;
        }
    }

    // Entities are decoded here and not in code or alt text. Markup that touches other markup
    // leaves an empty piece, which must not become a run.
    void piece(const QString &text, const InlineRun &style)
    {
        if (text.isEmpty())
            return;
        InlineRun run = style;
        run.text = decodeEntities(text);
        m_runs.append(run);
    }

    QList<InlineRun> m_runs;
    int m_links = 0;
};

TEST(InlineMarkupRuns, SplitsLikeFreshSearchesOfEveryRest)
{
    const QStringList tokens{
        u"*"_s, u"**"_s, u"_"_s,       u"a"_s,  u" "_s,  u"`"_s,          u"["_s,         u"]("_s,
        u")"_s, u"."_s,  u"@"_s,       u"/"_s,  u"!["_s, u"http://x.io"_s, u"www.y.com"_s, u"&nbsp;"_s,
        u"b_c"_s, u"https://z.io/p"_s, u"HTTP://Q.IO"_s, u"]"_s, u","_s,
    };
    // The fixed seed and the plain remainder, unlike a standard distribution, give the same texts
    // with every standard library.
    std::mt19937 random(31);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i)
            text += tokens.at(qsizetype(random() % tokens.size()));
        const QList<InlineRun> got = parseInlineRuns(text);
        const QList<InlineRun> want = ReferenceSplitter().split(text);
        SCOPED_TRACE(text.toStdString());
        ASSERT_EQ(got.size(), want.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(got[i].text, want[i].text);
            ASSERT_EQ(got[i].bold, want[i].bold);
            ASSERT_EQ(got[i].italic, want[i].italic);
            ASSERT_EQ(got[i].code, want[i].code);
            ASSERT_EQ(got[i].link, want[i].link);
            ASSERT_EQ(got[i].linkIndex, want[i].linkIndex);
            ASSERT_EQ(got[i].isBareUrl, want[i].isBareUrl);
            ASSERT_EQ(got[i].imageSrc, want[i].imageSrc);
        }
    }
}

TEST(InlineMarkupProbe, TellsWhetherAnyMarkupIsPresent)
{
    // A lone entity already counts as markup, while underscores within a word and a label with an
    // ftp address do not.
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
    // Two entities in a row both become no-break spaces; the entities for ampersand and less-than
    // stay as written.
    EXPECT_EQ(decodeEntities(u"a&nbsp;&nbsp;b&amp;&lt;"_s), u"a\u00A0\u00A0b&amp;&lt;"_s);
}

} // namespace
