/*
 * Follows inline note text from parsing to the screen: runs become a styled paragraph with format
 * ranges and links, images become pieces of their own, and a click on a link opens its address.
 * The style tests look up the format at a character of the shown text, not of the source with its
 * marks. The link tests install a URL handler in place of the desktop, so nothing leaves the test,
 * and compare what was opened. The last one sends real mouse events to a loaded QML item.
 */
#include "core/widgets/document/document_model.h"
#include "core/widgets/document/inline_text.h"
#include "core/widgets/document/styled_paragraph.h"
#include "core/widgets/document/styled_text_layout.h"

#include "core/theme/orvane_fonts.h"
#include "support/qt_printers.h"
#include "support/ui/qml_harness.h"

#include <QDesktopServices>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

InlineLook bodyLook()
{
    // Registered first, because the look carries a font and the layouts made from it depend on
    // that font being there.
    registerOrvaneFonts();
    const OrvaneColors colors = OrvaneColors::light();
    return InlineLook::of(OrvaneType::standard().body, colors, colors.ink);
}

// Returns the first range that covers the offset; a range includes its start and excludes its end.
// An offset outside all ranges, such as the -1 of a failed indexOf, gives a default format, so a
// misspelt search word shows up as a failed expectation.
QTextCharFormat formatAt(const StyledParagraph &paragraph, qsizetype offset)
{
    for (const QTextLayout::FormatRange &range : paragraph.formats) {
        if (offset >= range.start && offset < range.start + range.length)
            return range.format;
    }
    return {};
}

// Receives the addresses the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    UrlCatcher()
    {
        // Qt calls the handler by its name, so open has to stay an invokable slot that takes a
        // QUrl. Both schemes are registered, as each has its own handler.
        QDesktopServices::setUrlHandler(u"http"_s, this, "open");
        QDesktopServices::setUrlHandler(u"https"_s, this, "open");
    }
    ~UrlCatcher() override
    {
        // The handlers are global to the process. Left in place, they would point later tests at a
        // destroyed object.
        QDesktopServices::unsetUrlHandler(u"http"_s);
        QDesktopServices::unsetUrlHandler(u"https"_s);
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// Tags and entities in a note are text to be shown as typed. Of the entities tested only &nbsp; is
// converted, to a no-break space; &amp; and &lt; keep their letters. Note marks such as ** still
// work around a tag.
TEST(InlineRunsEscaping, NoteCharactersAreNeverReadAsMarkup)
{
    const InlineLook look = bodyLook();
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {u"<b>x</b>"_s, u"<b>x</b>"_s},
        {u"an <img src=x onerror=alert(1)> tag"_s, u"an <img src=x onerror=alert(1)> tag"_s},
        {u"salt & pepper &amp; &lt;"_s, u"salt & pepper &amp; &lt;"_s},
        {u"a&nbsp;b"_s, u"a\u00A0b"_s},
        {u"**<i>bold</i>**"_s, u"<i>bold</i>"_s},
        {u"[<script>](https://example.org)"_s, u"<script>"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(styledParagraph(parseInlineRuns(c.text), look).text, c.shown);
        // Checks the laid out text as well, so that the layout step cannot read markup into a
        // string that parsing left alone.
        StyledTextLayout layout(styledParagraph(parseInlineRuns(c.text), look), look);
        layout.layout(400);
        EXPECT_EQ(layout.text(), c.shown);
    }
}

TEST(InlineRunsStyle, RunsTakeTheirFormats)
{
    const InlineLook look = bodyLook();
    const StyledParagraph paragraph =
        styledParagraph(parseInlineRuns(u"plain *slanted* **bold `code` on** [link](https://example.org/a)"_s), look);
    const QString &text = paragraph.text;
    EXPECT_EQ(text, u"plain slanted bold code on link"_s);

    const QTextCharFormat plain = formatAt(paragraph, 0);
    EXPECT_FALSE(plain.font().italic());
    EXPECT_EQ(plain.foreground().color(), OrvaneColors::light().ink);

    // Offsets are searched in the shown text, where the asterisks, backticks and link address are
    // already gone.
    EXPECT_TRUE(formatAt(paragraph, text.indexOf(u"slanted")).font().italic());
    EXPECT_EQ(formatAt(paragraph, text.indexOf(u"bold")).font().weight(), QFont::Bold);

    // Inline code inside bold: bold, monospace, 0.88 of the size, ink on the soft accent fill.
    const QTextCharFormat code = formatAt(paragraph, text.indexOf(u"code"));
    EXPECT_EQ(code.font().weight(), QFont::Bold);
    EXPECT_EQ(code.font().families().value(0), u"JetBrainsMono"_s);
    // Measured against the size of the look and not a fixed number, with a small tolerance for
    // rounding.
    EXPECT_NEAR(code.font().pointSizeF(), look.font.pointSizeF() * 0.88, 0.01);
    EXPECT_EQ(code.foreground().color(), OrvaneColors::light().ink);
    EXPECT_EQ(code.background().color(), OrvaneColors::light().accentSoft);

    const QTextCharFormat link = formatAt(paragraph, text.indexOf(u"link"));
    EXPECT_EQ(link.foreground().color(), OrvaneColors::light().accent);
    EXPECT_TRUE(link.fontUnderline());
    EXPECT_EQ(link.underlineColor(), withOpacity(OrvaneColors::light().accent, 0.6));
    ASSERT_EQ(paragraph.links.size(), 1);
    // Start, length and target: the four characters of "link" in the shown text, not the length of
    // the source.
    EXPECT_EQ(paragraph.links.first(), (StyledLink{text.indexOf(u"link"), 4, u"https://example.org/a"_s}));
}

// Where the two styles meet, the code colour wins over the link's accent, and the underline is
// what still marks the text as a link. The link itself stays recorded, so it can be clicked.
TEST(InlineRunsStyle, CodeInsideALinkTakesTheCodeColourAndKeepsTheUnderline)
{
    const InlineLook look = bodyLook();
    const StyledParagraph paragraph = styledParagraph(parseInlineRuns(u"[`run()`](https://example.org)"_s), look);
    const QTextCharFormat format = formatAt(paragraph, 0);
    EXPECT_EQ(format.foreground().color(), OrvaneColors::light().ink);
    EXPECT_TRUE(format.fontUnderline());
    EXPECT_EQ(paragraph.links.size(), 1);
}

TEST(InlineRunsPieces, ImagesSplitTheTextIntoPiecesOfTheirOwn)
{
    const QList<InlinePiece> pieces =
        inlinePieces(u"before ![a](https://example.org/a.png) ![b](https://example.org/b.png) after"_s);
    // Text, image, image, text. The blank between the images is dropped, but the space in front of
    // "after" stays, as it belongs to a piece with words.
    ASSERT_EQ(pieces.size(), 4);
    EXPECT_FALSE(pieces.at(0).imageSource);
    EXPECT_EQ(pieces.at(1).imageSource, u"https://example.org/a.png"_s);
    EXPECT_EQ(pieces.at(1).alt, u"a"_s);
    EXPECT_EQ(pieces.at(2).alt, u"b"_s) << "the blank between two images is no piece";
    EXPECT_EQ(pieces.at(3).runs.first().text, u" after"_s);
    EXPECT_TRUE(inlinePieces(QString()).isEmpty());
}

TEST(InlineRunsLinks, OnlyWebAddressesAreOpened)
{
    UrlCatcher catcher;
    // The scheme is compared without regard to case, so "HTTP" opens. Other schemes, an address
    // without a scheme, one without a host and one that is no valid URL are refused.
    const struct {
        QString target;
        bool opens;
    } cases[] = {
        {u"https://example.org/a?b=c"_s, true},
        {u"HTTP://example.org"_s, true},
        {u"javascript:alert(1)"_s, false},
        {u"file:///etc/passwd"_s, false},
        {u"mailto:a@example.org"_s, false},
        {u"example.org"_s, false},
        {u"http://"_s, false},
        {u"https://exa mple.org:99999"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        EXPECT_EQ(openInlineLink(c.target), c.opens);
    }
    // Matches the two cases marked true, so the return value and what was really handed over
    // agree.
    EXPECT_EQ(catcher.opened.size(), 2);
}

TEST(InlineRunsLinks, AClickOnALinkOpensItAndThePointerShowsTheClickCursor)
{
    UrlCatcher catcher;
    QmlHarness ui({}, QSize(600, 200));
    ASSERT_TRUE(ui.loadFile(QUrl(u"qrc:/Orvane/core/widgets/document/InlinePieces.qml"_s)))
        << ui.errors().toStdString();
    auto *column = qobject_cast<QQuickItem *>(ui.root());
    column->setWidth(560);
    ui.root()->setProperty("pieces", pieceMaps(inlinePieces(u"read [the guide](https://example.org/guide) now"_s)));
    ui.settle();
    auto *text = qobject_cast<InlineText *>(ui.find(u"inlineText"_s));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->plainText(), u"read the guide now"_s);
    // Of the 18 characters shown, the link covers the sixth to the fourteenth, roughly 28 to 78
    // percent of the width, so 45 percent falls inside it. The other point, 4 px from the left, is
    // on "read".
    const QPointF onLink = text->mapToScene(QPointF(text->implicitWidth() * 0.45, text->height() / 2));
    const QPointF offLink = text->mapToScene(QPointF(4, text->height() / 2));
    EXPECT_TRUE(text->linkAt(text->mapFromScene(onLink)).has_value());
    // The cursor shape follows the pointer, so the move has to be delivered and settled before it
    // is read.
    QTest::mouseMove(ui.window(), onLink.toPoint());
    ui.settle();
    EXPECT_EQ(text->cursor().shape(), Qt::PointingHandCursor);
    // The click beside the link comes first, while the list is still empty; any entry could then
    // only come from this click.
    QTest::mouseClick(ui.window(), Qt::LeftButton, {}, offLink.toPoint());
    EXPECT_TRUE(catcher.opened.isEmpty());
    QTest::mouseClick(ui.window(), Qt::LeftButton, {}, onLink.toPoint());
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(u"https://example.org/guide"_s)});
}

#include "inline_runs_test.moc"
