/*
 * Checks that EcmaRegex gives the results of an ECMAScript engine. A table of patterns, flags,
 * subjects and expected groups runs as one parameterised test for single matches; the plain tests
 * after it cover global matching, start offsets, replacement, splitting and rejected patterns.
 * Positions are counted in UTF-16 code units. In the literals a single backslash is resolved by
 * C++ and puts the character itself into the string, while a doubled one reaches the regex as an
 * escape.
 */
#include "platform/text/ecma_regex.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using F = EcmaRegex::Flag;

struct MatchCase {
    const char *what;
    QString pattern;
    EcmaRegex::Flags flags;
    QString subject;
    QStringList groups; // expected group texts from 0; empty: no match
    qsizetype start = 0;
};

// googletest prints a parameter through this operator, so a failing row is named by its label
// instead of a byte dump.
std::ostream &operator<<(std::ostream &os, const MatchCase &c)
{
    return os << c.what;
}

class TextEcmaRegexMatch : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(TextEcmaRegexMatch, FindsTheFirstMatchAsECMAScriptDoes)
{
    const MatchCase &c = GetParam();
    const EcmaRegex re(c.pattern, c.flags);
    // A rejected pattern would also give no match, so validity is asserted first; otherwise a
    // no-match row could pass for the wrong reason.
    ASSERT_TRUE(re.isValid()) << re.errorString().toStdString();
    const EcmaMatch m = re.match(c.subject);
    ASSERT_EQ(m.hasMatch(), !c.groups.isEmpty());
    if (c.groups.isEmpty())
        return;
    EXPECT_EQ(m.capturedStart(), c.start);
    for (int g = 0; g < c.groups.size(); ++g)
        EXPECT_EQ(m.captured(g), c.groups.at(g)) << "group " << g;
}

// Group 1 is the mark in the box and group 2 the text after at most one whitespace character. The
// dot stops at a line feed and the dollar accepts only the very end, so a task with a trailing
// newline does not match.
const auto taskRe = u"^\\[([ xX])\\]\\s?(.*)$"_s;

// A row whose last field is {} expects no match, and a row without a number expects its match at
// 0. Two starts worked out: in naïve the letters take positions 0 to 4, and since ï counts as
// non-word, ve has a boundary before it at 3. In \neq \nabla \nx the look-ahead rules out the
// commands at 0 and 5, which leaves 12.
INSTANTIATE_TEST_SUITE_P(
    TextCases, TextEcmaRegexMatch,
    ::testing::Values(
        MatchCase{"task: dollar is the end of input, dot stops at a newline", taskRe, {}, u"[x] a\n"_s, {}},
        MatchCase{"task: whole text", taskRe, {}, u"[X]\u00A0buy milk"_s, {u"[X]\u00A0buy milk"_s, u"X"_s, u"buy milk"_s}},
        MatchCase{"\\s matches no-break space", u"\\s"_s, {}, u"a\u00A0"_s, {u"\u00A0"_s}, 1},
        MatchCase{"\\s matches the byte-order mark", u"\\s"_s, {}, u"\uFEFF"_s, {u"\uFEFF"_s}},
        MatchCase{"\\s matches ideographic space and NEL", u"\\s+"_s, {}, u"x\u3000\u0085y"_s, {u"\u3000\u0085"_s}, 1},
        MatchCase{"\\s does not match zero-width space", u"\\s"_s, {}, u"\u200B"_s, {}},
        MatchCase{"\\S skips Unicode spaces", u"\\S+"_s, {}, u"\u2003ab\u202Fc"_s, {u"ab"_s}, 1},
        MatchCase{"\\w is ASCII", u"\\w"_s, {}, u"é"_s, {}},
        MatchCase{"\\w+ stops at a non-ASCII letter", u"\\w+"_s, {}, u"naïve"_s, {u"na"_s}},
        MatchCase{"\\d is ASCII", u"\\d"_s, {}, u"\u0663"_s, {}},
        MatchCase{"\\b sees accented letters as non-word", u"\\bve\\b"_s, {}, u"naïve"_s, {u"ve"_s}, 3},
        MatchCase{"look-behind", u"(?<=[.!?])\\s+"_s, {}, u"Hi. there"_s, {u" "_s}, 3},
        MatchCase{"negative look-behind with \\w in a class", u"(?<![\\w@/.])((?:https?://|www\\.)[^\\s<>]+)"_s, {},
                  u"a@www.x.com or www.y.com"_s, {u"www.y.com"_s, u"www.y.com"_s}, 15},
        MatchCase{"underscore italic needs non-space inside", u"(?<![A-Za-z0-9_])_(?=\\S)([^_]+?)(?<=\\S)_(?![A-Za-z0-9_])"_s,
                  {}, u"snake_case_word and _it_"_s, {u"_it_"_s, u"it"_s}, 20},
        MatchCase{"case-insensitive", u"^title\\s*[:\\-]\\s*"_s, F::CaseInsensitive, u"TITLE - x"_s, {u"TITLE - "_s}},
        MatchCase{"case-insensitive folds non-ASCII letters", u"café"_s, F::CaseInsensitive, u"CAFÉ"_s, {u"CAFÉ"_s}},
        MatchCase{"case-sensitive by default", u"café"_s, {}, u"CAFÉ"_s, {}},
        MatchCase{"dot does not match a line feed", u"a.b"_s, {}, u"a\nb"_s, {}},
        MatchCase{"dot does not match carriage return or U+2028", u"a.b|c.d"_s, {}, u"a\rb c\u2028d"_s, {}},
        MatchCase{"dot matches no-break space", u"a.b"_s, {}, u"a\u00A0b"_s, {u"a\u00A0b"_s}},
        MatchCase{"dotAll matches line terminators", u"a.b"_s, F::DotAll, u"a\u2029b"_s, {u"a\u2029b"_s}},
        MatchCase{"no dollar before a final newline", u"a$"_s, {}, u"a\n"_s, {}},
        MatchCase{"caret is only the start without m", u"^b"_s, {}, u"a\nb"_s, {}},
        MatchCase{"m: caret after a line feed", u"^\\s*# "_s, F::Multiline, u"x\n  # t"_s, {u"  # "_s}, 2},
        MatchCase{"m: caret after a carriage return", u"^Speaker \\d+:"_s, F::Multiline, u"a\rSpeaker 12: hi"_s,
                  {u"Speaker 12:"_s}, 2},
        MatchCase{"m: dollar before U+2028", u"a$"_s, F::Multiline, u"a\u2028b"_s, {u"a"_s}},
        MatchCase{"class with \\s", u"[^\\s)]+"_s, {}, u"ab\u00A0c)"_s, {u"ab"_s}},
        MatchCase{"class with \\S", u"[\\S]+"_s, {}, u"\u3000ab\u3000"_s, {u"ab"_s}, 1},
        MatchCase{"hyphen after a class escape is literal", u"[\\s-x]+"_s, {}, u"a- x"_s, {u"- x"_s}, 1},
        MatchCase{"hyphen before a class escape is literal", u"[+-\\d]+"_s, {}, u"a-+5"_s, {u"-+5"_s}, 1},
        MatchCase{"escaped bracket and hyphen in a class", u"[.,;:!?)\\]]+$"_s, {}, u"x.com).]"_s, {u").]"_s}, 5},
        MatchCase{"bracket inside a class is literal", u"[[:]+"_s, {}, u"a[:b"_s, {u"[:"_s}, 1},
        MatchCase{"hex range in a class", u"[\\\\/:*?\"<>|\\x00-\\x1F]"_s, {}, u"a\tb"_s, {u"\t"_s}, 1},
        MatchCase{"\\v is the vertical tab", u"\\v"_s, {}, u"\n\u000B"_s, {u"\u000B"_s}, 1},
        MatchCase{"\\u escapes and pairs", u"\\u00e9\\uD83D\\uDE00"_s, {}, u"xé😀"_s, {u"é😀"_s}, 1},
        MatchCase{"letters PCRE would read as escapes stand for themselves", u"\\a\\e\\h"_s, {}, u"aeh"_s, {u"aeh"_s}},
        MatchCase{"empty class never matches", u"a[]"_s, {}, u"a"_s, {}},
        MatchCase{"negated empty class matches anything", u"a[^]b"_s, {}, u"a\nb"_s, {u"a\nb"_s}},
        MatchCase{"look-ahead with word boundary", u"\\\\n(?!eq\\b|abla\\b)"_s, {}, u"\\neq \\nabla \\nx"_s, {u"\\n"_s}, 12},
        MatchCase{"lazy sentence", u"^(.+?[.!?])(?:\\s|$)"_s, {}, u"Hi there. More."_s, {u"Hi there. "_s, u"Hi there."_s}},
        MatchCase{"escaped caret", u"\\^(\\w)"_s, {}, u"x^2"_s, {u"^2"_s, u"2"_s}, 1},
        MatchCase{"unmatched group is null", u"a(b)?"_s, {}, u"a"_s, {u"a"_s, QString()}}));

} // namespace

TEST(TextEcmaRegex, GlobalMatchesReportUtf16PositionsAndStepPastEmptyMatches)
{
    const auto starts = [](const QList<EcmaMatch> &ms) {
        QList<qsizetype> out;
        for (const auto &m : ms)
            out.append(m.capturedStart());
        return out;
    };
    // The emoji takes two code units, so 12 starts at 2; a space and é fill 4 and 5, which puts 34
    // at 6.
    EXPECT_EQ(starts(EcmaRegex(u"\\d+"_s).allMatches(u"😀12 é34"_s)), (QList<qsizetype>{2, 6}));
    // ECMAScript moves one code unit on after an empty match, so a lazy star matches empty everywhere.
    EXPECT_EQ(starts(EcmaRegex(u"a*?"_s).allMatches(u"aa"_s)), (QList<qsizetype>{0, 1, 2}));
    // ... but never stops inside a surrogate pair.
    EXPECT_EQ(starts(EcmaRegex(u"x*"_s).allMatches(u"😀"_s)), (QList<qsizetype>{0, 2}));
    EXPECT_EQ(starts(EcmaRegex(u"b"_s).allMatches(u"abcb"_s, 2)), (QList<qsizetype>{3}));
}

TEST(TextEcmaRegex, OffsetKeepsEarlierTextVisibleToLookBehindAndCaret)
{
    // The look-behind may see the a at 0 although the search starts at 1; for the same reason the
    // caret below does not take the offset as the start.
    EXPECT_EQ(EcmaRegex(u"(?<=a)b"_s).match(u"ab"_s, 1).capturedStart(), 1);
    EXPECT_FALSE(EcmaRegex(u"^b"_s).match(u"ab"_s, 1).hasMatch());
    EXPECT_FALSE(EcmaRegex(u"b"_s).match(u"ab"_s, 3).hasMatch());
}

TEST(TextEcmaRegex, ReplacementTemplatesExpandLikeECMAScript)
{
    struct Case {
        QString replacement;
        QString expected;
    };
    const EcmaRegex re(u"b(c)"_s);
    // The match is bc between a and d, with c as group 1. There is only one group, so $10 reads as
    // $1 and a literal 0, and $2 stays as written. $` and $' insert the text before and after the
    // match. $<x> stays literal because this pattern has no named group.
    const Case cases[] = {
        {u"$1"_s, u"acd"_s},   {u"[$&]"_s, u"a[bc]d"_s}, {u"$$"_s, u"a$d"_s},  {u"$`"_s, u"aad"_s},
        {u"$'"_s, u"add"_s},   {u"$2"_s, u"a$2d"_s},     {u"$10"_s, u"ac0d"_s}, {u"$0"_s, u"a$0d"_s},
        {u"$<x>"_s, u"a$<x>d"_s}, {u"$"_s, u"a$d"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(re.replace(u"abcd"_s, c.replacement), c.expected) << c.replacement.toStdString();

    // With a named group in the pattern $<x> is expanded, and a name that no group has, such as y,
    // becomes empty text.
    EXPECT_EQ(EcmaRegex(u"(?<x>c)"_s).replace(u"abc"_s, u"<$<x>|$<y>>"_s), u"ab<c|>"_s);
}

TEST(TextEcmaRegex, ReplaceCoversEveryMatchAndReplaceFirstOnlyOne)
{
    const EcmaRegex spaces(u"\\s+"_s);
    EXPECT_EQ(spaces.replace(u"\u00A0a \t b\uFEFF"_s, u" "_s), u" a b "_s);
    EXPECT_EQ(spaces.replaceFirst(u"a  b  c"_s, u"_"_s), u"a_b  c"_s);
    EXPECT_EQ(EcmaRegex(u"x*"_s).replace(u"abc"_s, u"-"_s), u"-a-b-c-"_s);
    // There is an empty match at 0, then aa from 1 to 3, an empty match at 3 right after it and
    // another at 4, the end. That gives the two hyphens between b and c.
    EXPECT_EQ(EcmaRegex(u"a*"_s).replace(u"baac"_s, u"-"_s), u"-b--c-"_s);

    const EcmaRegex sup(u"\\^\\{([^{}]*)\\}"_s);
    const auto upper = [](const EcmaMatch &m) { return m.captured(1).toUpper(); };
    EXPECT_EQ(sup.replace(u"x^{ab}+y^{c}"_s, upper), u"xAB+yC"_s);
    EXPECT_EQ(sup.replaceFirst(u"x^{ab}+y^{c}"_s, upper), u"xAB+y^{c}"_s);
    // A callback inserts its text literally.
    EXPECT_EQ(sup.replace(u"^{a}"_s, [](const EcmaMatch &) { return u"$&"_s; }), u"$&"_s);
    EXPECT_EQ(sup.replace(u"nothing"_s, u"z"_s), u"nothing"_s);
}

TEST(TextEcmaRegex, SplitGivesThePiecesBetweenMatches)
{
    struct Case {
        QString pattern;
        QString subject;
        QStringList pieces;
    };
    // A non-empty match at either end leaves an empty piece there, as with the last comma. Empty
    // matches cut between characters and add no empty pieces. For the empty subject the pattern
    // decides: x does not match it and gives one empty piece, x* does match and gives none.
    const Case cases[] = {
        {u"\\s+"_s, u" a \u3000b "_s, {u""_s, u"a"_s, u"b"_s, u""_s}},
        {u"(?<=[.!?])\\s+|\\n+"_s, u"One. Two!\n\nThree\nFour"_s, {u"One."_s, u"Two!"_s, u"Three"_s, u"Four"_s}},
        {u"(?:)"_s, u"abc"_s, {u"a"_s, u"b"_s, u"c"_s}},
        {u"x*"_s, u"ab"_s, {u"a"_s, u"b"_s}},
        {u","_s, u"a,,b,"_s, {u"a"_s, u""_s, u"b"_s, u""_s}},
        {u"x"_s, u""_s, {u""_s}},
        {u"x*"_s, u""_s, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EcmaRegex(c.pattern).split(c.subject), c.pieces) << c.pattern.toStdString() << " on "
                                                                     << c.subject.toStdString();
}

TEST(TextEcmaRegex, SubjectWithLoneSurrogateStillMatches)
{
    const QString text = u"a"_s + QChar(0xD83D) + u"b"_s; // a pair cut in half
    const EcmaRegex any(u"a.b"_s);
    const EcmaMatch m = any.match(text);
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(), text); // the original code unit, not a replacement character
    EXPECT_EQ(EcmaRegex(u"\\S"_s).allMatches(text).size(), 3);
    EXPECT_EQ(EcmaRegex(u"b"_s).replace(text, u"c"_s), u"a"_s + QChar(0xD83D) + u"c"_s);
}

TEST(TextEcmaRegex, InvalidPatternsReportAnErrorAndNeverMatch)
{
    // In order: an unclosed group, a range with its ends reversed, half a surrogate pair, a
    // look-behind without a length limit and an unclosed class. ECMAScript itself allows the third
    // and fourth, so those two are limits of this class.
    for (const QString &pattern : {u"(a"_s, u"a{2,1}"_s, u"\\uD800"_s, u"(?<=a+)b"_s, u"[a"_s}) {
        const EcmaRegex re(pattern);
        EXPECT_FALSE(re.isValid()) << pattern.toStdString();
        EXPECT_FALSE(re.errorString().isEmpty());
        EXPECT_FALSE(re.test(u"aab"_s));
        // An object with an invalid pattern can still be used: replace() hands the subject back as
        // it was.
        EXPECT_EQ(re.replace(u"aab"_s, u"x"_s), u"aab"_s);
    }
}
