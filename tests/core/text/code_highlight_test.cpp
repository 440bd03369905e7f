/*
 * Covers code highlighting from the choice of a language to the finished spans. highlightNodes
 * picks a parse result by tag or by trying the candidate languages, highlightSpans maps the node
 * classes onto the app's vocabulary and marks call sites, and highlightCode delivers such spans
 * from another thread. Detection is tested with a scripted highlighter, so the outcome depends on
 * the answers in its table. The engine tests run the app's own highlighter on real code and check
 * that joining the spans gives back the source.
 */
#include "core/text/code_highlight.h"
#include "core/text/source_highlighter.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>

using namespace orvane;
using orvane::test::syncWait;
using namespace Qt::StringLiterals;

namespace {

// A node carries either a value or children; a leaf leaves the children unset. Without a class it
// stands for plain text.
HlNode leaf(const QString &value, std::optional<QString> className = std::nullopt)
{
    return HlNode{std::move(className), value, std::nullopt};
}

// The value stays unset and the children are set even when the list is empty, which keeps an empty
// group distinct from a leaf.
HlNode group(std::optional<QString> className, QList<HlNode> children)
{
    return HlNode{std::move(className), std::nullopt, std::move(children)};
}

// A highlighter that answers from a table and records what it was asked, and on which thread.
class ScriptedHighlighter : public SyntaxHighlighter
{
public:
    // parse() reads this without the lock, so fill it only while no worker is parsing.
    QHash<QString, HlResult> answers;

    // The request is recorded before the lookup, so a language without an answer still shows up in
    // asked(). Such a language throws, and _parseSafe turns that into an empty result.
    HlResult parse(const QString &, const QString &language) const override
    {
        {
            // highlightCode calls parse() on another thread while the test thread owns the object,
            // so the records need the lock; the inner block releases it before the lookup.
            const std::lock_guard lock(m_mutex);
            m_asked.append(language);
            m_threads.append(QThread::currentThread());
        }
        const auto found = answers.constFind(language);
        if (found == answers.cend())
            throw std::runtime_error("unknown language");
        return *found;
    }

    QStringList asked() const
    {
        const std::lock_guard lock(m_mutex);
        return m_asked;
    }
    QList<QThread *> threads() const
    {
        const std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    // These are mutable because parse() is const in the interface but has to record its calls
    // here.
    mutable std::mutex m_mutex;
    mutable QStringList m_asked;
    mutable QList<QThread *> m_threads;
};

// One leaf with a class is enough to count as highlighted, and its text tells which language's
// answer was returned.
HlResult classed(int relevance, const QString &marker)
{
    return HlResult{relevance, {leaf(marker, u"keyword"_s)}};
}

// The relevance of 50 is above that of every classed answer in these tests, so this one would win
// if relevance alone decided.
HlResult unclassed()
{
    return HlResult{50, {leaf(u"just text"_s)}};
}

// The marker text of the first leaf, to tell which answer was returned.
QString firstValue(const std::optional<QList<HlNode>> &nodes)
{
    // Each step is checked before it is dereferenced, so a missing result fails as a readable
    // mismatch and not as a crash.
    return nodes && !nodes->isEmpty() && nodes->first().value ? *nodes->first().value : u"<none>"_s;
}

// Leaves of a span tree in order, as (text, class) with "" for plain.
QList<std::pair<QString, QString>> leaves(const QList<HlSpan> &spans)
{
    QList<std::pair<QString, QString>> out;
    // Children are visited in place, which keeps the source order. A leaf reports only its own
    // class; the class of an enclosing group is not handed down.
    for (const HlSpan &span : spans) {
        if (span.text)
            out.append({*span.text, span.className.value_or(QString())});
        else if (span.children)
            out.append(leaves(*span.children));
    }
    return out;
}

// Equal to the source when highlighting has neither lost, repeated nor moved a character.
QString joined(const QList<HlSpan> &spans)
{
    QString text;
    for (const auto &[piece, className] : leaves(spans))
        text += piece;
    return text;
}

QStringList classedTexts(const QList<HlSpan> &spans, const QString &className)
{
    QStringList texts;
    for (const auto &[piece, cls] : leaves(spans)) {
        if (cls == className)
            texts.append(piece);
    }
    return texts;
}

using Leaves = QList<std::pair<QString, QString>>;

TEST(CodeHighlightDetection, TheTagIsTrimmedAndLowerCased)
{
    ScriptedHighlighter highlighter;
    highlighter.answers.insert(u"py"_s, classed(1, u"py"_s));
    EXPECT_EQ(firstValue(highlightNodes(u"x"_s, u" PY "_s, highlighter)), u"py"_s);
    // A single request: the tag's answer holds a class, so the candidates are not tried.
    EXPECT_EQ(highlighter.asked(), QStringList{u"py"_s});
}

TEST(CodeHighlightDetection, AnEmptyTagAsksOnlyTheCandidates)
{
    ScriptedHighlighter highlighter;
    highlighter.answers.insert(u"go"_s, classed(3, u"go"_s));
    EXPECT_EQ(firstValue(highlightNodes(u"x"_s, u"  "_s, highlighter)), u"go"_s);
    // The blank tag trims to nothing, so the first request is already a candidate, and all of them
    // are asked in list order.
    EXPECT_EQ(highlighter.asked(), highlightCandidates());
    // An empty language yields nothing and never reaches the highlighter, which is why the request
    // count below stays the same.
    EXPECT_FALSE(_parseSafe(highlighter, u"x"_s, u""_s));
    EXPECT_EQ(highlighter.asked().size(), highlightCandidates().size());
}

TEST(CodeHighlightDetection, AnUnknownTagFallsBackToDetection)
{
    ScriptedHighlighter highlighter;
    highlighter.answers.insert(u"rust"_s, classed(2, u"rust"_s));
    // Shows that the tag itself gives no result, so "rust" in the next check can only come from
    // detection.
    EXPECT_FALSE(_parseSafe(highlighter, u"x"_s, u"klingon"_s));
    EXPECT_EQ(firstValue(highlightNodes(u"x"_s, u"klingon"_s, highlighter)), u"rust"_s);
}

TEST(CodeHighlightDetection, AKnownTagWithoutClassesIsDetectedAgain)
{
    ScriptedHighlighter highlighter;
    highlighter.answers.insert(u"json"_s, unclassed());
    highlighter.answers.insert(u"java"_s, classed(4, u"java"_s));
    highlighter.answers.insert(u"python"_s, classed(9, u"python"_s));
    // "json" is known but classes nothing, so detection runs. There python's 9 beats java's 4, and
    // json's 50 does not count because its answer has no class.
    EXPECT_EQ(firstValue(highlightNodes(u"x"_s, u"json"_s, highlighter)), u"python"_s);
}

TEST(CodeHighlightDetection, EqualRelevanceKeepsTheEarlierCandidate)
{
    ScriptedHighlighter highlighter;
    highlighter.answers.insert(u"css"_s, classed(5, u"css"_s));
    highlighter.answers.insert(u"kotlin"_s, classed(5, u"kotlin"_s));
    highlighter.answers.insert(u"cpp"_s, classed(5, u"cpp"_s));
    highlighter.answers.insert(u"sql"_s, unclassed());
    // All three have relevance 5, and "cpp" wins by its place in the candidate list, not by the
    // order of insertion here.
    EXPECT_EQ(firstValue(highlightNodes(u"x"_s, QString(), highlighter)), u"cpp"_s);
    // Inserting again replaces the answer. A relevance of 6 is strictly higher, and that is what
    // it takes to displace an earlier candidate.
    highlighter.answers.insert(u"css"_s, classed(6, u"css"_s));
    EXPECT_EQ(firstValue(highlightNodes(u"x"_s, QString(), highlighter)), u"css"_s);
}

TEST(CodeHighlightDetection, NothingClassedGivesNone)
{
    ScriptedHighlighter highlighter;
    highlighter.answers.insert(u"yaml"_s, unclassed());
    highlighter.answers.insert(u"bash"_s, HlResult{7, {}});
    highlighter.answers.insert(u"xml"_s, HlResult{7, {group(std::nullopt, {leaf(u"a"_s)})}});
    // Three answers without a class: a plain leaf, an empty node list and a group around a plain
    // leaf. None is returned, whatever its relevance.
    EXPECT_FALSE(highlightNodes(u"x"_s, u"yaml"_s, highlighter));
}

TEST(CodeHighlightDetection, ClassesAreFoundAtAnyDepth)
{
    EXPECT_FALSE(_hasHighlight({}));
    EXPECT_FALSE(_hasHighlight({group(std::nullopt, {leaf(u"a"_s), group(std::nullopt, {leaf(u"b"_s)})})}));
    // Differs from the tree above only in the class of the innermost leaf.
    EXPECT_TRUE(_hasHighlight({group(std::nullopt, {leaf(u"a"_s), group(std::nullopt, {leaf(u"b"_s, u"x"_s)})})}));
}

TEST(CodeHighlightDetection, CodeAboveTheLimitIsNotHighlighted)
{
    ScriptedHighlighter highlighter;
    highlighter.answers.insert(u"c"_s, classed(1, u"c"_s));
    // The limit is inclusive: one character more is refused before the highlighter is asked, while
    // a text of exactly the limit still goes through.
    EXPECT_FALSE(highlightNodes(QString(kMaxHighlightLength + 1, u'x'), u"c"_s, highlighter));
    EXPECT_TRUE(highlighter.asked().isEmpty());
    EXPECT_TRUE(highlightNodes(QString(kMaxHighlightLength, u'x'), u"c"_s, highlighter));
}

TEST(CodeHighlightSpans, MapsClassesOntoTheVocabulary)
{
    const QList<HlNode> nodes{
        leaf(u"int"_s, u"type"_s),
        group(u"function"_s, {leaf(u" "_s), group(u"params"_s, {leaf(u"f"_s, u"title"_s)})}),
        leaf(u"Widget"_s, u"title"_s),
        leaf(u"call(x)"_s, u"operator"_s),
        group(u"string"_s, {leaf(u"\"a\""_s, u"string"_s)}),
        group(u"keyword"_s, {}),
        leaf(u" if (y) go (z)"_s),
    };
    const QList<HlSpan> spans = highlightSpans(nodes);
    // A title inside a function group becomes title.function even through the params group between
    // them, while the lone "Widget" stays a title. "call(x)" loses its unknown class but is not
    // searched for calls, since only text that came without a class is. The last leaf is such
    // text: "go" is cut out as a call, "if" is not.
    EXPECT_EQ(leaves(spans), (Leaves{{u"int"_s, u"type"_s},
                                     {u" "_s, u""_s},
                                     {u"f"_s, u"title.function"_s},
                                     {u"Widget"_s, u"title"_s},
                                     {u"call(x)"_s, u""_s},
                                     {u"\"a\""_s, u"string"_s},
                                     {u" if (y) "_s, u""_s},
                                     {u"go"_s, u"title.function"_s},
                                     {u" (z)"_s, u""_s}}));
    // Groups keep their place (an unknown group class becomes none, a known one stays); a group
    // without children is left out.
    ASSERT_EQ(spans.size(), 8);
    // Seven nodes give eight spans: the empty group drops out, leaving six, and the last leaf
    // splits into three.
    EXPECT_FALSE(spans[1].className);
    EXPECT_FALSE(spans[1].text);
    EXPECT_EQ(spans[3].className, std::nullopt);
    EXPECT_EQ(spans[4].className, u"string"_s);
    EXPECT_TRUE(spans[4].children && spans[4].children->size() == 1);
}

TEST(CodeHighlightSpans, CallSitesInPlainText)
{
    // A space before the parenthesis does not matter, and the marked piece is the name alone. "if"
    // has the same shape but is not a call.
    EXPECT_EQ(leaves(_withCallSites(u"if (x) foo (y)"_s)),
              (Leaves{{u"if (x) "_s, u""_s}, {u"foo"_s, u"title.function"_s}, {u" (y)"_s, u""_s}}));
    // The name right before the parenthesis is marked, so a constructor counts as a call and "new"
    // stays plain.
    EXPECT_EQ(leaves(_withCallSites(u"return new Foo()"_s)),
              (Leaves{{u"return new "_s, u""_s}, {u"Foo"_s, u"title.function"_s}, {u"()"_s, u""_s}}));
    // The search goes on inside the arguments, so the nested "b" is found too.
    EXPECT_EQ(leaves(_withCallSites(u"a(b(c))"_s)),
              (Leaves{{u"a"_s, u"title.function"_s},
                      {u"("_s, u""_s},
                      {u"b"_s, u"title.function"_s},
                      {u"(c))"_s, u""_s}}));
    // Neither word counts as a call, and the text then comes back as one piece instead of being
    // split around them.
    EXPECT_EQ(leaves(_withCallSites(u"while (x) not (y)"_s)), (Leaves{{u"while (x) not (y)"_s, u""_s}}));
    EXPECT_EQ(leaves(_withCallSites(u"no call here"_s)), (Leaves{{u"no call here"_s, u""_s}}));
}

TEST(CodeHighlightWorker, HighlightsOffTheCallingThread)
{
    ScriptedHighlighter highlighter;
    highlighter.answers.insert(u"c"_s, HlResult{1, {leaf(u"int"_s, u"type"_s), leaf(u" main()"_s)}});
    // syncWait blocks until the worker has finished, so `highlighter` outlives its use on the
    // other thread.
    const std::optional<QList<HlSpan>> spans = syncWait(highlightCode(u"int main()"_s, u"c"_s, highlighter));
    ASSERT_TRUE(spans);
    EXPECT_EQ(leaves(*spans),
              (Leaves{{u"int"_s, u"type"_s}, {u" "_s, u""_s}, {u"main"_s, u"title.function"_s}, {u"()"_s, u""_s}}));
    // One parse call, because the tag's answer was good enough. The assertion also guards first()
    // below.
    ASSERT_EQ(highlighter.threads().size(), 1);
    EXPECT_NE(highlighter.threads().first(), QThread::currentThread());

    const std::optional<QList<HlSpan>> tooLong =
        syncWait(highlightCode(QString(kMaxHighlightLength + 1, u'x'), u"c"_s, highlighter));
    EXPECT_FALSE(tooLong);
    // Still the one request from before, so the overlong text never reached the highlighter.
    EXPECT_EQ(highlighter.asked().size(), 1);
}

TEST(CodeHighlightWorker, TheAppsHighlighterAnswersThroughTheWorker)
{
    // Without a third argument the app's own highlighter is used. The tag is written "Python" to
    // take it through the lower-casing as well.
    const std::optional<QList<HlSpan>> spans = syncWait(highlightCode(u"def f():\n    return 1"_s, u"Python"_s));
    ASSERT_TRUE(spans);
    EXPECT_EQ(classedTexts(*spans, u"keyword"_s), (QStringList{u"def"_s, u"return"_s}));
    EXPECT_FALSE(syncWait(highlightCode(QString(kMaxHighlightLength + 1, u'x'), u"python"_s)));
}

// ---- The app's highlighter (GNU Source-highlight with our own definitions) ----

struct Sample {
    const char *language;
    QString code;
};

// Each sample needs at least one token that gets a class, since the test below asserts that. The
// last four entries are short names for languages already listed above, so a missing alias shows
// up as well.
const Sample kSamples[] = {
    {"cs", u"using System;\npublic class A { int X() { return 1; } }"_s},
    {"java", u"public class A { void f() { return; } }"_s},
    {"cpp", u"#include <vector>\nint main() { return 0; }"_s},
    {"c", u"static int f(void) { return 0; }"_s},
    {"javascript", u"function f(a) { return a + 1; }"_s},
    {"typescript", u"interface P { name: string }\nconst x: number = 1;"_s},
    {"dart", u"void main() {\n  final s = 'a $b';\n}"_s},
    {"python", u"def f(x):\n    return None"_s},
    {"go", u"package main\nfunc main() { var x int }"_s},
    {"rust", u"fn main() { let mut x: u32 = 1; }"_s},
    {"kotlin", u"data class P(val x: Int)\nfun f() = println(\"$x\")"_s},
    {"swift", u"struct V { let n: Int = 42 }\nfunc f() -> Bool { return true }"_s},
    {"ruby", u"def f\n  puts 'hi'\nend"_s},
    {"php", u"<?php\nfunction f($a) { return $a; }\n?>"_s},
    {"sql", u"SELECT id FROM notes WHERE x = 1;"_s},
    {"json", u"{\"a\": [1, true, null]}"_s},
    {"yaml", u"name: demo\nlist:\n  - on: true\n"_s},
    {"bash", u"if [ -f x ]; then\n  echo \"hi\"\nfi"_s},
    {"xml", u"<root a=\"1\"><child/></root>"_s},
    {"css", u"/* c */ .a { color: red; }"_s},
    {"ts", u"let x: any;"_s},
    {"yml", u"a: 1"_s},
    {"kt", u"val x = 1"_s},
    {"c++", u"auto x = 1;"_s},
};

TEST(CodeHighlightEngine, EverySupportedLanguageClassesItsSample)
{
    for (const Sample &sample : kSamples) {
        // The checks run in a loop, so the trace is what names the language in a failure message.
        SCOPED_TRACE(sample.language);
        const std::optional<HlResult> result =
            _parseSafe(sourceHighlighter(), sample.code, QString::fromLatin1(sample.language));
        // Ends the whole test at the first language without a result, because the lines below
        // dereference it.
        ASSERT_TRUE(result);
        EXPECT_TRUE(_hasHighlight(result->nodes));
        EXPECT_EQ(joined(highlightSpans(result->nodes)), sample.code);
    }
    // Candidates only have to be known to the highlighter; a bare "x" need not get a class.
    for (const QString &candidate : highlightCandidates())
        EXPECT_TRUE(_parseSafe(sourceHighlighter(), u"x"_s, candidate)) << candidate.toStdString();
}

TEST(CodeHighlightEngine, UntaggedCodeIsDetected)
{
    const std::optional<QList<HlNode>> nodes = highlightNodes(u"def f(x):\n    return 1"_s, QString());
    ASSERT_TRUE(nodes);
    const QList<HlSpan> spans = highlightSpans(*nodes);
    // With no tag, these keywords can appear only if detection settled on a language that classes
    // both "def" and "return".
    EXPECT_EQ(classedTexts(spans, u"keyword"_s), (QStringList{u"def"_s, u"return"_s}));
    EXPECT_EQ(classedTexts(spans, u"title.function"_s), QStringList{u"f"_s});
}

TEST(CodeHighlightEngine, AKnownTagThatClassesNothingIsDetectedAgain)
{
    const QString code = u"def f(x):\n    return 1"_s;
    // Secures the premise: "css" is accepted but classes nothing in this code. If it did class
    // something, highlightNodes would keep that answer and the rest would not test detection.
    ASSERT_FALSE(_hasHighlight(_parseSafe(sourceHighlighter(), code, u"css"_s)->nodes));
    const std::optional<QList<HlNode>> nodes = highlightNodes(code, u"css"_s);
    ASSERT_TRUE(nodes);
    EXPECT_EQ(classedTexts(highlightSpans(*nodes), u"keyword"_s), (QStringList{u"def"_s, u"return"_s}));
}

TEST(CodeHighlightEngine, UnknownLanguagesAreRefusedWithoutTouchingFiles)
{
    const SourceHighlighter highlighter;
    EXPECT_THROW(highlighter.parse(u"x"_s, u"klingon"_s), UnknownLanguageException);
    // A name is only ever looked up, never turned into a path.
    EXPECT_THROW(highlighter.parse(u"x"_s, u"../../../etc/passwd"_s), UnknownLanguageException);
    // The lookup takes language names, not file names, so "python.lang" finds nothing, while the
    // alias "yml" leads to the file "yaml.lang".
    EXPECT_TRUE(highlighter.definitionOf(u"python.lang"_s).file.isEmpty());
    EXPECT_EQ(highlighter.definitionOf(u"yml"_s).file, u"yaml.lang"_s);
    EXPECT_EQ(highlighter.definitionOf(u"yml"_s).dir, ownHighlightDefinitionsDir());
    EXPECT_FALSE(ownHighlightDefinitionsDir().isEmpty());
}

TEST(CodeHighlightEngine, KeepsEveryCharacterAndCarriesStateAcrossLines)
{
    // The accented letters take two bytes in UTF-8 and the emoji four, against one and two units
    // in a QString, so a mix-up of byte and character offsets would shift the pieces. The string
    // literal also puts a backslash before such a letter.
    const QString code = u"/* a \u00e9\n still 😀 */ int x = \"\u00fc\\\u00e9\";\n\tf(1);"_s;
    const std::optional<QList<HlNode>> nodes = highlightNodes(code, u"c"_s);
    ASSERT_TRUE(nodes);
    const QList<HlSpan> spans = highlightSpans(*nodes);
    EXPECT_EQ(joined(spans), code);
    // The comment comes back as one piece across the line break, so the second line must start in
    // the comment state and its text must be merged with the first.
    EXPECT_EQ(classedTexts(spans, u"comment"_s), QStringList{u"/* a \u00e9\n still 😀 */"_s});
    EXPECT_EQ(classedTexts(spans, u"type"_s), QStringList{u"int"_s});
    EXPECT_EQ(classedTexts(spans, u"title.function"_s), QStringList{u"f"_s});
}

TEST(CodeHighlightEngine, LongLinesKeepTheirTextAndClasses)
{
    // Long lines reach the library in pieces; characters outside the BMP sit across the cuts.
    QString line;
    // Each repeat is 10 UTF-16 units, as the emoji takes two, so the loop stops after 300 repeats
    // at 3000 units.
    while (line.size() < 3000)
        line += u"x=f(\"😀\");"_s;
    // On the last line "return" starts at offset 703, after 700 letters, the emoji and a space,
    // and must still be recognised as a keyword there.
    const QString code = u"int a;\n"_s + line + u"\n"_s + QString(700, u'y') + u"😀 return 1;"_s;
    const std::optional<QList<HlNode>> nodes = highlightNodes(code, u"c"_s);
    ASSERT_TRUE(nodes);
    const QList<HlSpan> spans = highlightSpans(*nodes);
    EXPECT_EQ(joined(spans), code);
    EXPECT_EQ(classedTexts(spans, u"keyword"_s), QStringList{u"return"_s});
    // The line holds 300 calls of f. The lower bound leaves room for calls that go unrecognised at
    // a cut, while the joined text above has to match exactly.
    EXPECT_GT(classedTexts(spans, u"title.function"_s).size(), 200);
}

TEST(CodeHighlightEngine, RelevanceCountsKeywordTypeAndTitleCharacters)
{
    // "int" (type) + "f" (function title) + "return" (keyword); the number and braces do not count.
    const std::optional<HlResult> result = _parseSafe(sourceHighlighter(), u"int f() { return 10; }"_s, u"c"_s);
    ASSERT_TRUE(result);
    // Relevance adds up characters, not tokens: the three tokens give 10, where counting tokens
    // would give 3.
    EXPECT_EQ(result->relevance, 3 + 1 + 6);
}

} // namespace
