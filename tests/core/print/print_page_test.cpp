/*
 * Compares the printable HTML of a note with literal markup, so a changed tag, class name or
 * escape fails as a string difference. Small builders make blocks and notes, and bodyOf sends them
 * through the page builder, then cuts off the fixed title part so that a case states only its
 * body. Highlight spans and image names are handed to the builder from outside, which lets tests
 * supply them by hand. Two tests call the writer directly to reach address comparison and link
 * runs that the note text parser would not produce. The last tests tie the security policy to the
 * embedded script and fix the order in which images are collected.
 */
#include "core/print/note_print_html.h"
#include "core/print/print_origin.h"
#include "core/print/print_writer.h"
#include "core/text/source_highlighter.h"
#include "core/theme/orvane_icons.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using orvane::test::syncWait;
using namespace Qt::StringLiterals;

namespace {

// The first member of the block stays empty, as the expected markup never depends on it. The last
// number means depth for list items and level for headings.
NoteBlock block(NoteBlockType type, const QString &text, int indent = 0)
{
    return NoteBlock{QString(), type, text, indent};
}

NoteBlock para(const QString &text)
{
    return block(NoteBlockType::paragraph, text);
}

// The level travels in the block's indent slot. Level 4 gives the classes "h h4", still on an h2
// element.
NoteBlock heading(const QString &text, int level = 2)
{
    return block(NoteBlockType::heading, text, level);
}

// The title "T", the empty kicker and the missing meta and summary must agree with the fixed head
// that bodyOf cuts away. Drop caps are off unless asked for, so an opening paragraph keeps its
// plain markup in the other tests.
PrintableNote noteOf(QList<NoteBlock> blocks, bool dropCap = false)
{
    PrintableNote note;
    note.title = u"T"_s;
    note.blocks = std::move(blocks);
    note.dropCap = dropCap;
    return note;
}

// What lies between the page's article tags, where the note itself is.
QString articleOf(const QString &html)
{
    // Searching for the first closing tag is enough, because a "<" in the note's own text is
    // escaped and cannot look like a tag.
    const qsizetype start = html.indexOf(u"<article>"_s);
    const qsizetype end = html.indexOf(u"</article>"_s);
    // The 9 is the length of "<article>". With the tag at 100, the copy starts at 109 and takes
    // end - 109 characters. If either tag is missing the result is a null string, which fails the
    // comparison in the caller.
    return start < 0 || end < 0 ? QString() : html.mid(start + 9, end - start - 9);
}

// The body blocks and endnotes of a note with the empty kicker, title "T" and nothing else.
QString bodyOf(const PrintableNote &note, const PrintResources &resources = {}, const PrintCodeSpans &spans = {})
{
    const QString head = u"<div class=\"kicker\"></div><h1 class=\"title\">T</h1><div class=\"rule\"></div>"_s;
    const QString article = articleOf(buildNotePrintHtml(note, resources, spans));
    // This is an EXPECT because a fatal assertion needs a function that returns void. When it
    // fails, the cut below still removes the same number of characters, so the caller's comparison
    // may show shifted text; read this failure first.
    EXPECT_TRUE(article.startsWith(head)) << article.toStdString();
    return article.mid(head.size());
}

QString bodyOf(const QList<NoteBlock> &blocks)
{
    return bodyOf(noteOf(blocks));
}

// Throws on each parse, which leads printCodeSpans into the case where code has to be printed
// without highlighting.
class FailingHighlighter : public SyntaxHighlighter
{
public:
    HlResult parse(const QString &, const QString &) const override { throw std::runtime_error("cannot read"); }
};

} // namespace

// The article is compared as one string, so the order of kicker, title, meta, rule, summary and
// body is checked along with the markup.
TEST(PrintPage, HeadAndArticleOfAFullNote)
{
    PrintableNote note;
    note.kicker = u"Work · Ideas"_s;
    // Holds the six characters that the page escapes in text: slash, apostrophe, both angle
    // brackets, ampersand and double quote.
    note.title = u"Q3 / Q4 plan's <draft> & \"more\""_s;
    note.meta = u"Mar 4"_s;
    // The second summary item has a line break inside it. It must stay one item and turn into a
    // br, not become two items.
    note.summary = {u"First & <second>"_s, u"line one\nline two"_s};
    note.blocks = {para(u"Body"_s)};
    PrintResources resources;
    resources.fontCss = u"@font-face{font-family:'X'}"_s;

    const QString html = buildNotePrintHtml(note, resources);
    const QString title = u"Q3 &#47; Q4 plan&#39;s &lt;draft&gt; &amp; &quot;more&quot;"_s;
    // The policy has to come before the style and the script, because a browser applies a policy
    // given in a meta element only to what follows it.
    EXPECT_TRUE(html.startsWith(u"<!doctype html><html><head><meta charset=\"utf-8\">"
                                u"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "_s));
    // The font rules go in front of the page's own rules and are not escaped; escaping the quotes
    // would break the font-face rule.
    EXPECT_TRUE(html.contains(u"\"><meta name=\"color-scheme\" content=\"light\"><title>"_s + title
                              + u"</title><style>@font-face{font-family:'X'}:root{color-scheme:light}\n"_s));
    EXPECT_TRUE(html.contains(u"</style></head><body><article>"_s));
    // The script stands after the article, so the elements it works on have been parsed by the
    // time it runs.
    EXPECT_TRUE(html.endsWith(u"</article><script>"_s + notePrintScript() + u"</script></body></html>"_s));
    // The kicker is upper-cased in the text itself, not by a style, so "Work · Ideas" is expected
    // as "WORK · IDEAS".
    EXPECT_EQ(articleOf(html),
              u"<div class=\"kicker\">WORK · IDEAS</div><h1 class=\"title\">"_s + title
                  + u"</h1><div class=\"meta\">Mar 4</div><div class=\"rule\"></div>"
                    u"<section class=\"summary\"><div class=\"summary-label\">SUMMARY</div><div class=\"summary-items\">"
                    u"<div class=\"summary-item\"><span class=\"mk\">\u2014</span><span class=\"tx\">First &amp; "
                    u"&lt;second&gt;</span></div>"
                    u"<div class=\"summary-item\"><span class=\"mk\">\u2014</span><span class=\"tx\">line one<br>line "
                    u"two</span></div></div></section><p class=\"para\">Body</p>"_s);
    // The title is the page's one h1. Block headings use h2 at every level tested here and carry
    // their level in the class.
    EXPECT_EQ(html.count(u"<h1"_s), 1);
}

TEST(PrintPage, EmptyKickerStaysAndEmptyMetaAndSummaryAreLeftOut)
{
    // An empty kicker still prints its element, while an empty meta line or summary leaves no
    // element behind.
    EXPECT_EQ(articleOf(buildNotePrintHtml(noteOf({}), {})),
              u"<div class=\"kicker\"></div><h1 class=\"title\">T</h1><div class=\"rule\"></div>"_s);
}

// Upper-casing follows Unicode, so the Cyrillic kicker changes and is not limited to ASCII
// letters. The heading comes last with nothing to follow it, so it has no keep wrapper.
TEST(PrintPage, NoteInANonLatinScriptIsPresentAndEscaped)
{
    PrintableNote note;
    note.kicker = u"Рабочие заметки"_s;
    note.title = u"会議のメモ <重要>"_s;
    note.blocks = {para(u"مرحبا **بالعالم** & <script>"_s), heading(u"Ελληνικά/τίτλος"_s)};
    const QString article = articleOf(buildNotePrintHtml(note, {}));
    EXPECT_EQ(article,
              u"<div class=\"kicker\">РАБОЧИЕ ЗАМЕТКИ</div><h1 class=\"title\">会議のメモ &lt;重要&gt;</h1>"
              u"<div class=\"rule\"></div><p class=\"para\">مرحبا <span class=\"b\">بالعالم</span> &amp; "
              u"&lt;script&gt;</p><h2 class=\"h h2\">Ελληνικά&#47;τίτλος</h2>"_s);
}

// A run of headings and the first block after it share one "keep" element, so that a page break
// does not part them. With h, h, item the wrapper holds all three. A single heading at the end has
// no partner and stays bare, but two at the end are still kept together.
TEST(PrintPage, HeadingsAreKeptWithWhatFollowsThem)
{
    const NoteBlock h = heading(u"H"_s);
    const NoteBlock p = para(u"p"_s);
    const NoteBlock item = block(NoteBlockType::bullet, u"i"_s);
    const QString hs = u"<h2 class=\"h h2\">H</h2>"_s;
    const QString ps = u"<p class=\"para\">p</p>"_s;
    const QString items = u"<div class=\"li\"><span class=\"mk\">\u2014</span><div class=\"tx\">i</div></div>"_s;
    const struct {
        const char *what;
        QList<NoteBlock> blocks;
        QString body;
    } cases[] = {
        {"heading and paragraph", {h, p}, u"<div class=\"keep\">"_s + hs + ps + u"</div>"_s},
        {"two headings and an item", {h, h, item}, u"<div class=\"keep\">"_s + hs + hs + items + u"</div>"_s},
        {"lone heading at the end", {p, h}, ps + hs},
        {"two headings at the end", {p, h, h}, ps + u"<div class=\"keep\">"_s + hs + hs + u"</div>"_s},
        {"paragraphs alone", {p, p}, ps + ps},
    };
    // The cases are compared without stopping at a failure, and the name in c.what tells which row
    // went wrong.
    for (const auto &c : cases)
        EXPECT_EQ(bodyOf(c.blocks), c.body) << c.what;
}

// Neighbours and depth shape the markup. A quote is marked "above" or "below" where another quote
// adjoins it, so the middle one of three has both. Each indent step adds 15.30px, which makes
// 30.60px at indent 2. Bullets show a long dash at depth 0 and a middle dot at depth 1.
TEST(PrintPage, BlocksOfEveryKind)
{
    // The "[x] " mark makes a task only of a bullet; a numbered item prints it as text. Headings
    // keep their asterisks, since inline styles are not read there, yet "&nbsp;" still becomes the
    // character U+00A0.
    const struct {
        const char *what;
        QList<NoteBlock> blocks;
        QString body;
    } cases[] = {
        {"three quotes",
         {block(NoteBlockType::quote, u"a"_s), block(NoteBlockType::quote, u"b"_s),
          block(NoteBlockType::quote, u"c"_s)},
         u"<div class=\"q below\">a</div><div class=\"q above below\">b</div><div class=\"q above\">c</div>"_s},
        {"ticked and unticked task",
         {block(NoteBlockType::bullet, u"[x] done"_s), block(NoteBlockType::bullet, u"[ ] open **now**"_s, 2)},
         u"<div class=\"li task done\"><span class=\"box\">"_s + OrvaneIcons::check()
             + u"</span><div class=\"tx\">done</div></div>"
               u"<div class=\"li task\" style=\"margin-left:30.60px\"><span class=\"box\"></span>"
               u"<div class=\"tx\">open <span class=\"b\">now</span></div></div>"_s},
        {"bullets at two depths",
         {block(NoteBlockType::bullet, u"a"_s), block(NoteBlockType::bullet, u"b"_s, 1)},
         u"<div class=\"li\"><span class=\"mk\">\u2014</span><div class=\"tx\">a</div></div>"
         u"<div class=\"li\" style=\"margin-left:15.30px\"><span class=\"mk\">\u00B7</span><div class=\"tx\">b</div>"
         u"</div>"_s},
        {"numbered at indent 1 takes the layout's ordinal",
         {block(NoteBlockType::numbered, u"a"_s, 1), block(NoteBlockType::numbered, u"[x] b"_s, 1)},
         u"<div class=\"li\" style=\"margin-left:15.30px\"><span class=\"mk\">1.</span><div class=\"tx\">a</div></div>"
         u"<div class=\"li\" style=\"margin-left:15.30px\"><span class=\"mk\">2.</span><div class=\"tx\">[x] b</div>"
         u"</div>"_s},
        {"heading levels keep their characters",
         {heading(u"**a**&nbsp;b"_s, 1), heading(u"c"_s, 4), para(u"x"_s)},
         u"<div class=\"keep\"><h2 class=\"h h1\">**a**\u00A0b</h2><h2 class=\"h h4\">c</h2>"
         u"<p class=\"para\">x</p></div>"_s},
        {"divider", {block(NoteBlockType::divider, QString())}, u"<div class=\"divider\"><span></span></div>"_s},
        {"inline styles, code and line breaks",
         {para(u"a *i* **b** `<c>/d` **_bi_** x\ny"_s)},
         u"<p class=\"para\">a <span class=\"i\">i</span> <span class=\"b\">b</span> <span class=\"c\">&lt;c&gt;&#47;d"
         u"</span> <span class=\"b i\">bi</span> x<br>y</p>"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bodyOf(c.blocks), c.body) << c.what;
}

TEST(PrintPage, Tables)
{
    // The header needs a separator line below it. A lone line or an empty text prints nothing, not
    // even an empty table element.
    EXPECT_EQ(bodyOf({block(NoteBlockType::table, u"| a | b |"_s)}), QString()) << "one line is no table";
    EXPECT_EQ(bodyOf({block(NoteBlockType::table, QString())}), QString());
    // Alignment comes from the colons in the separator line and applies to the header and body
    // cells of a column. Three header cells fix the width: the row with two cells gets an empty
    // third, and the "4" of the row with four is dropped. Header cells keep their asterisks, as
    // headings do, while body cells are styled.
    EXPECT_EQ(bodyOf({block(NoteBlockType::table,
                            u"| **h**&nbsp;1 | mid | r |\n| --- | :-: | -: |\n| *x* | y |\n| 1 | 2 | 3 | 4 |"_s)}),
              u"<div class=\"tbl\"><table><thead><tr><th><div class=\"cv\">**h**\u00A01</div></th>"
              u"<th class=\"center\"><div class=\"cv\">mid</div></th><th class=\"right\"><div class=\"cv\">r</div></th>"
              u"</tr></thead><tbody>"
              u"<tr><td><div class=\"cv\"><span class=\"i\">x</span></div></td><td class=\"center\"><div class=\"cv\">y"
              u"</div></td><td class=\"right\"><div class=\"cv\"></div></td></tr>"
              u"<tr><td><div class=\"cv\">1</div></td><td class=\"center\"><div class=\"cv\">2</div></td>"
              u"<td class=\"right\"><div class=\"cv\">3</div></td></tr></tbody></table></div>"_s);
}

TEST(PrintPage, CodeBlocksAreHighlightedFromTheSpansGivenAndPlainOtherwise)
{
    // The first line of a code block is its language label and the rest is the source.
    const QList<NoteBlock> blocks = {block(NoteBlockType::code, u"SQL\nSELECT name FROM t WHERE a < 2;"_s),
                                     block(NoteBlockType::code, u"Klingon\nplain words only"_s)};

    // Spans are keyed by the block's index in the list, so they belong to exactly this list; used
    // with another order of blocks they would colour the wrong code.
    const PrintCodeSpans spans = printCodeSpans(blocks, sourceHighlighter());
    ASSERT_TRUE(spans.contains(0));
    EXPECT_FALSE(spans.contains(1)) << "an unknown language and no fitting candidate";
    const QString body = bodyOf(noteOf(blocks), {}, spans);
    // Only the start is compared in full, because how the rest is split into spans is up to the
    // highlighter. The label "SQL" is printed in lower case.
    EXPECT_TRUE(body.startsWith(u"<div class=\"code\"><div class=\"lang\">sql</div><pre>"
                                u"<span class=\"hl-keyword\">SELECT</span>"_s))
        << body.toStdString();
    // The "<" of "a < 2" must be escaped in highlighted code too, not just in plain code.
    EXPECT_TRUE(body.contains(u"&lt;"_s));
    EXPECT_TRUE(body.endsWith(u"<div class=\"code\"><div class=\"lang\">klingon</div><pre>plain words only</pre>"
                              u"</div>"_s));

    // The second block has a single line, which is taken as code and not as a label, so it prints
    // without a label element.
    const QList<NoteBlock> unlabelled = {blocks.first(), block(NoteBlockType::code, u"<b>plain</b>"_s)};
    EXPECT_EQ(bodyOf(noteOf(unlabelled), {}, printCodeSpans(unlabelled, FailingHighlighter())),
              u"<div class=\"code\"><div class=\"lang\">sql</div><pre>SELECT name FROM t WHERE a &lt; 2;</pre></div>"
              u"<div class=\"code\"><pre>&lt;b&gt;plain&lt;&#47;b&gt;</pre></div>"_s)
        << "code the highlighter cannot read prints plain";

    // Comparing the rendered bodies, and not the spans, covers any difference that would show on
    // the page.
    EXPECT_EQ(bodyOf(noteOf(blocks), {}, syncWait(highlightPrintCode(blocks))), body)
        << "the worker gives the same spans";
}

TEST(PrintPage, SpansAreWrappedByClassWithPointsAsDashes)
{
    PrintCodeSpans spans;
    // The first span has text and a class, the second has a class and only children, and the third
    // is bare text. The children are written inside their parent's element, and the bare line
    // break stays in the pre without a wrapper.
    spans.insert(0, {HlSpan{u"f"_s, u"title.function"_s, std::nullopt},
                     HlSpan{std::nullopt, u"string"_s, QList<HlSpan>{HlSpan{u"'<'"_s, std::nullopt, std::nullopt}}},
                     HlSpan{u"\n"_s, std::nullopt, std::nullopt}});
    EXPECT_EQ(bodyOf(noteOf({block(NoteBlockType::code, u"js\nf'<'\n"_s)}), {}, spans),
              u"<div class=\"code\"><div class=\"lang\">js</div><pre><span class=\"hl-title-function\">f</span>"
              u"<span class=\"hl-string\">&#39;&lt;&#39;</span>\n</pre></div>"_s);
}

TEST(PrintPage, LinksGetEndnotesNumberedByFirstUse)
{
    const QString body = bodyOf({para(u"[one](https://x.com/a) [two](https://y.com) [again](https://x.com/a) "
                                      u"[x.com/b](https://www.X.com/b/) https://z.com."_s),
                                 block(NoteBlockType::bullet, u"[**bold** link](https://y.com)"_s)});
    // Slashes are escaped in visible text but left as they are in href values.
    EXPECT_EQ(body,
              u"<p class=\"para\"><a class=\"lnk\" href=\"https://x.com/a\">one</a><sup class=\"fn\">1</sup> "
              u"<a class=\"lnk\" href=\"https://y.com\">two</a><sup class=\"fn\">2</sup> "
              u"<a class=\"lnk\" href=\"https://x.com/a\">again</a><sup class=\"fn\">1</sup> "
              u"<a class=\"lnk\" href=\"https://www.X.com/b/\">x.com&#47;b</a> "
              u"<a class=\"lnk\" href=\"https://z.com\">https:&#47;&#47;z.com</a>.</p>"
              u"<div class=\"li\"><span class=\"mk\">\u2014</span><div class=\"tx\"><a class=\"lnk\" "
              u"href=\"https://y.com\"><span class=\"b\">bold</span> link</a><sup class=\"fn\">2</sup></div></div>"
              u"<section class=\"endnotes\"><div class=\"rule\"></div><div class=\"label\">LINKS</div><ol>"
              u"<li><span class=\"n\">1</span><a class=\"u\" href=\"https://x.com/a\">https:&#47;&#47;x.com&#47;a</a>"
              u"</li><li><span class=\"n\">2</span><a class=\"u\" href=\"https://y.com\">https:&#47;&#47;y.com</a>"
              u"</li></ol></section>"_s);
    // Addresses already readable on paper need no note, and without a numbered link the whole
    // endnotes section is left out.
    EXPECT_EQ(bodyOf({para(u"https://a.com and www.b.com"_s)}).count(u"endnotes"_s), 0) << "bare addresses";
}

TEST(PrintPage, SameAsUrlIgnoresCaseSchemeWwwAndOneTrailingSlash)
{
    const struct {
        QString a, b;
        bool same;
    } cases[] = {
        {u"example.com"_s, u"https://www.Example.com/"_s, true},
        {u"  HTTP://example.com "_s, u"example.com"_s, true},
        {u"example.com//"_s, u"example.com"_s, false},
        {u"ftp://example.com"_s, u"example.com"_s, false},
        {u"example.com/a"_s, u"example.com"_s, false},
        {u"www.www.x"_s, u"www.x"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PrintWriter::_sameAsUrl(c.a, c.b), c.same) << c.a.toStdString() << " vs " << c.b.toStdString();
}

TEST(PrintPage, OnlyWebTargetsBecomeLinksAndTargetsAreEscaped)
{
    // The note text parser gives web targets only; the writer holds to that for any run it is given.
    PrintWriter writer({}, {});
    InlineRun script{u"click"_s};
    script.link = u"javascript:alert(1)"_s;
    script.linkIndex = 0;
    InlineRun mail{u"mail me"_s};
    mail.link = u"mailto:a@b.c"_s;
    mail.linkIndex = 1;
    InlineRun quoted{u"q"_s};
    // The double quotes would end the href attribute early if they were written as they are.
    quoted.link = u"https://x.com/\"onmouseover=\"alert(1)"_s;
    quoted.linkIndex = 2;
    // A refused target leaves its text without an anchor and uses up no number, so the third run
    // gets note 1, not 3.
    EXPECT_EQ(writer._runs({script, mail, quoted}),
              u"clickmail me<a class=\"lnk\" href=\"https://x.com/&quot;onmouseover=&quot;alert(1)\">q</a>"
              u"<sup class=\"fn\">1</sup>"_s);
    // The table keeps the target as given; escaping happens only when the markup is written.
    EXPECT_EQ(writer.linkTable(), QStringList{quoted.link.value()});

    // Through the parser the same targets never become links, and the source text is printed as
    // typed.
    EXPECT_EQ(bodyOf({para(u"[x](javascript:alert(1)) [m](mailto:a@b.c)"_s)}),
              u"<p class=\"para\">[x](javascript:alert(1)) [m](mailto:a@b.c)</p>"_s);
}

TEST(PrintPage, ImagesComeFromTheJobFolderOrPrintTheirAltText)
{
    const QString att = u"attachments/0123456789abcdef0123456789abcdef.png"_s;
    const QString gone = u"attachments/fedcba9876543210fedcba9876543210.jpg"_s;
    PrintResources resources;
    // The key is the source as written in the note; the value is the file's name relative to the
    // page.
    resources.images.insert(att, att);
    resources.images.insert(u"https://e.com/1.png"_s, u"r/1.png"_s);
    // Being listed is not enough: this name climbs out of the folder and the next one carries its
    // own scheme, so both print as text.
    resources.images.insert(u"https://e.com/evil.png"_s, u"../../etc/passwd"_s);
    resources.images.insert(u"https://e.com/abs.png"_s, u"file:///etc/passwd"_s);
    // Passing both values in one arg call fills the places in a single pass, and %2 is used twice,
    // once without and once with alt text.
    const QString text = u"![a \"b\" <c>](%1)![](https://e.com/1.png)![](%2)![](https://e.com/2.png)"
                         u"![gone](%2)![](https://e.com/evil.png)![](https://e.com/abs.png)"_s.arg(att, gone);
    // An image that cannot be shown prints its alt text if it has one. Without alt text, an
    // attachment gets the full sentence and a web image gets "[image]".
    EXPECT_EQ(bodyOf(noteOf({para(text)}), resources),
              u"<p class=\"para\"><img class=\"img\" src=\""_s + att
                  + u"\" alt=\"a &quot;b&quot; &lt;c&gt;\"><img class=\"img\" src=\"r/1.png\" alt=\"\">"
                    u"<span class=\"alt\">Image not available on this device</span><span class=\"alt\">[image]</span>"
                    u"<span class=\"alt\">gone</span><span class=\"alt\">[image]</span>"
                    u"<span class=\"alt\">[image]</span></p>"_s);
}

TEST(PrintPage, DropCapParagraph)
{
    // The cap is a whole character, so a surrogate pair, two QChars long, is not split. It is
    // taken out before escaping, or "<b" would give "&" as its cap. It also leaves its bold or
    // link element: a one-letter link then has no text left, so its anchor goes but its note
    // number stays.
    const struct {
        const char *what;
        QString text;
        bool dropCap;
        QString body;
    } cases[] = {
        {"plain", u"Hello world"_s, true,
         u"<p class=\"para dropcap\"><span class=\"cap\">H</span>ello world</p>"_s},
        {"not allowed", u"Hello world"_s, false, u"<p class=\"para\">Hello world</p>"_s},
        {"surrogate pair", u"\U0001D49Cbc"_s, true,
         u"<p class=\"para dropcap\"><span class=\"cap\">\U0001D49C</span>bc</p>"_s},
        {"bold start", u"**Bo**ld"_s, true,
         u"<p class=\"para dropcap\"><span class=\"cap\">B</span><span class=\"b\">o</span>ld</p>"_s},
        {"one-letter link", u"[A](https://a.com/x) story"_s, true,
         u"<p class=\"para dropcap\"><span class=\"cap\">A</span><sup class=\"fn\">1</sup> story</p>"_s},
        {"longer link", u"[Apple](https://a.com/x) pie"_s, true,
         u"<p class=\"para dropcap\"><span class=\"cap\">A</span><a class=\"lnk\" href=\"https://a.com/x\">pple</a>"
         u"<sup class=\"fn\">1</sup> pie</p>"_s},
        {"escaped cap", u"<b"_s, true, u"<p class=\"para dropcap\"><span class=\"cap\">&lt;</span>b</p>"_s},
    };
    for (const auto &c : cases) {
        const QString body = bodyOf(noteOf({para(c.text)}, c.dropCap));
        // Cuts off the endnotes that the link cases add. Without a section indexOf gives -1, and
        // left(-1) returns the whole string.
        EXPECT_EQ(body.left(body.indexOf(u"<section"_s)), c.body) << c.what;
    }
}

TEST(PrintPage, PolicyAllowsTheScriptByItsDigestAndImagesFromThePrintOriginOnly)
{
    const QString html = buildNotePrintHtml(noteOf({para(u"x"_s)}), {});
    // The script may span lines, so the point has to match line breaks as well. The greedy match
    // is exact only because the page has a single script, which the last check confirms.
    const QRegularExpressionMatch script =
        QRegularExpression(u"<script>(.*)</script>"_s, QRegularExpression::DotMatchesEverythingOption).match(html);
    ASSERT_TRUE(script.hasMatch());
    // The digest covers the exact UTF-8 bytes between the tags. Even one added space in the script
    // gives another digest, and the browser would then refuse to run it.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(script.captured(1).toUtf8(), QCryptographicHash::Sha256).toBase64());

    const QRegularExpressionMatch policy =
        QRegularExpression(u"<meta http-equiv=\"Content-Security-Policy\" content=\"([^\"]*)\">"_s).match(html);
    ASSERT_TRUE(policy.hasMatch());
    // The full list is compared in order, so an added source or directive fails here and has to be
    // accepted on purpose.
    EXPECT_EQ(policy.captured(1).split(u"; "_s),
              (QStringList{u"default-src 'none'"_s, u"img-src orvane-print://job"_s, u"font-src data:"_s,
                           u"style-src 'unsafe-inline'"_s, u"script-src 'sha256-"_s + digest + u"'"_s}));
    // Ties the constant to the text in the policy; if only one of them changed, images would no
    // longer load.
    EXPECT_EQ(QLatin1StringView(kPrintOrigin), u"orvane-print://job"_s);
    EXPECT_FALSE(policy.captured(1).contains(u"file:"_s));
    EXPECT_EQ(html.count(u"<script"_s), 1);
}

TEST(PrintPage, CollectsEachShownImageOnceInDocumentOrder)
{
    const QString a = u"attachments/0123456789abcdef0123456789abcdef.png"_s;
    // The heading, the code block and the table's header cell hold images that are not collected,
    // because their text is printed without inline parsing. The address 1.png appears twice and
    // keeps the place of its first use, ahead of the attachment.
    const QList<NoteBlock> blocks = {
        heading(u"![h](https://e.com/h.png)"_s),
        para(u"![](https://e.com/1.png) and ![](%1)"_s.arg(a)),
        block(NoteBlockType::bullet, u"[x] ![t](https://e.com/2.png)"_s),
        block(NoteBlockType::numbered, u"![](https://e.com/1.png)"_s),
        block(NoteBlockType::code, u"md\n![](https://e.com/c.png)"_s),
        block(NoteBlockType::quote, u"![](https://e.com/3.png)"_s),
        block(NoteBlockType::table, u"| ![](https://e.com/th.png) |\n| - |\n| ![](https://e.com/4.png) |"_s),
    };
    EXPECT_EQ(collectPrintImages(blocks),
              (QStringList{u"https://e.com/1.png"_s, a, u"https://e.com/2.png"_s, u"https://e.com/3.png"_s,
                           u"https://e.com/4.png"_s}));
}
