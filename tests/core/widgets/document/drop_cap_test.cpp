/*
 * Sets the first letter of a paragraph as a large cap with two lines of text beside it and the
 * rest below, and checks sizes, text split, fonts and links. Most tests build a DropCapInput, pass
 * it to layoutDropCap with a width, and read the parts back: the cap, the head beside it and the
 * tail under it, or the whole paragraph when there is no cap. The search for the cut between head
 * and tail is also tested alone, with line counts supplied by the test. The last test drives the
 * QML item, which must lay out again when its width changes.
 */
#include "core/widgets/document/drop_cap_layout.h"
#include "core/widgets/document/drop_cap_text.h"

#include "core/theme/orvane_fonts.h"
#include "support/qt_printers.h"
#include "support/ui/qml_harness.h"

#include <QQmlComponent>
#include <QQuickItem>

#include <memory>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// Plain prose without marks and with single spaces, so it can be split into words and joined again
// without loss. It needs more than two lines at every width used here.
const QString kLong =
    u"Okay so this is the plan for the workshop on Thursday. We start at nine with coffee in the small room, and "
    u"Maya gives the overview of where the field study stands: the three sites, the interviews we finished in "
    u"March and the ones that slipped to May because of the flooding. Then we split into two groups. The first "
    u"group goes through the transcripts and tags every mention of the water committee, and the second one "
    u"drafts the survey for the autumn round. I want the survey short, fifteen questions at most."_s;

DropCapInput bodyInput(const QString &text, bool rich = false)
{
    // The fonts have to be registered before anything is measured, or the line breaks and sizes
    // would come from a substitute font.
    registerOrvaneFonts();
    const OrvaneTextStyle body = OrvaneType::standard().body;
    const OrvaneColors colors = OrvaneColors::light();
    DropCapInput input;
    input.look = InlineLook::of(body, colors, colors.ink);
    // Only rich input has its marks parsed. With rich left false, asterisks and brackets would be
    // laid out as ordinary characters.
    input.paragraph = rich ? styledParagraph(parseInlineRuns(text), input.look) : plainParagraph(text, input.look);
    input.fontSize = body.baseSize;
    input.heightFactor = body.height;
    input.textScale = 1;
    input.rich = rich;
    return input;
}

QString headOf(const DropCap &cap)
{
    // There is no head when the paragraph has no cap; an empty string stands for that, as it does
    // for a missing tail below.
    return cap.head ? cap.head->text() : QString();
}

QString tailOf(const DropCap &cap)
{
    return cap.tail ? cap.tail->text() : QString();
}

} // namespace

TEST(DropCapSizes, TheCapOfBodyTextIs61Point05AndStandsOnTheSecondBaseline)
{
    EXPECT_NEAR(dropCapFontSize(16.5, 1.62), 61.05, 1e-9);
    EXPECT_NEAR(dropCapFontSize(16, 1.3), 16 * 1.9 / 0.6, 1e-9);
    const DropCap cap = layoutDropCap(bodyInput(kLong), 600);
    ASSERT_TRUE(cap.hasCap);
    EXPECT_NEAR(cap.capFontSize, 61.05, 1e-9);
    EXPECT_EQ(cap.cap->paragraph().formats.first().format.font().weight(), QFont::Medium);
    EXPECT_NEAR(cap.capTop, cap.baseline - cap.capAscent - 2.97, 1e-9);
    // Lines count from 0, so this is the second line beside the cap, the one the cap stands on.
    EXPECT_NEAR(cap.baseline, cap.head->baseline(1), 1e-9);
    // The text beside the cap gets what is left of the width after the cap and a gap of 10 px.
    EXPECT_NEAR(cap.besideWidth, 600 - cap.capWidth - 10, 1e-9);
    EXPECT_GT(cap.capWidth, 20);
}

// A cap two lines high needs two lines next to it. With fewer, the paragraph is laid out as one
// piece in the normal weight and no letter is taken out of it.
TEST(DropCapLayout, AParagraphOfOneLineBesideTheCapHasNoCap)
{
    const DropCap cap = layoutDropCap(bodyInput(u"A short line."_s), 600);
    EXPECT_FALSE(cap.hasCap);
    ASSERT_TRUE(cap.whole);
    EXPECT_EQ(cap.whole->text(), u"A short line."_s) << "the first letter stays in the text";
    EXPECT_EQ(cap.whole->paragraph().formats.first().format.font().weight(), QFont::Normal);
}

TEST(DropCapLayout, AnEmptyParagraphShowsNothing)
{
    const DropCap cap = layoutDropCap(bodyInput(QString()), 600);
    EXPECT_FALSE(cap.hasCap);
    EXPECT_FALSE(cap.whole);
    EXPECT_EQ(cap.height, 0);
}

// Adds one word at a time until a cap appears. The first text that gets one has only just reached
// its second line, so all of it fits beside the cap and no tail is left. The search avoids fixing
// a text length that would depend on font metrics.
TEST(DropCapLayout, ExactlyTwoLinesGoAllBesideTheCap)
{
    const QStringList words = kLong.split(u' ');
    for (qsizetype n = 1; n <= words.size(); ++n) {
        const QString text = words.mid(0, n).join(u' ');
        const DropCap cap = layoutDropCap(bodyInput(text), 500);
        if (!cap.hasCap)
            continue;
        EXPECT_EQ(cap.head->lineCount(), 2) << text.toStdString();
        // The first letter is in the cap, so the head starts with the second.
        EXPECT_EQ(headOf(cap), text.mid(1));
        EXPECT_FALSE(cap.tail);
        EXPECT_EQ(cap.height, cap.headHeight);
        return;
    }
    // Reached only if no length produced a cap; without it the test would pass having checked
    // nothing.
    FAIL() << "no text took two lines";
}

TEST(DropCapLayout, ATenLineParagraphPutsTwoLinesBesideAndTheRestBelow)
{
    const DropCap cap = layoutDropCap(bodyInput(kLong), 520);
    ASSERT_TRUE(cap.hasCap);
    EXPECT_EQ(cap.head->lineCount(), 2);
    ASSERT_TRUE(cap.tail);
    EXPECT_GE(cap.tail->lineCount(), 4);
    EXPECT_FALSE(tailOf(cap).front().isSpace()) << "the tail starts without white space";
    EXPECT_FALSE(headOf(cap).back().isSpace());
    // The space at the cut belongs to neither part, so putting one back restores the text after
    // the cap letter.
    EXPECT_EQ(headOf(cap) + u' ' + tailOf(cap), kLong.mid(1));
    EXPECT_NEAR(cap.height, cap.headHeight + cap.tail->height(), 1e-9);
    EXPECT_LE(cap.measurements, 12);
}

TEST(DropCapLayout, TheBackOffMovesTheLastWordToTheTail)
{
    const QString rest = u"aaa bbb ccc ddd eee"_s;
    // A head that ends after "ccc" would take three lines; one that ends after "bbb" fits in two.
    QList<qsizetype> measured;
    int count = 0;
    // The first cut at 11 measures three lines, so it moves back to the space at 7. That measures
    // two lines and ends the search after two measurements.
    const qsizetype cut = backOffDropCapCut(
        rest, 11, false,
        [&measured](qsizetype headEnd) {
            measured.append(headEnd);
            return headEnd > 7 ? 3 : 2;
        },
        &count);
    EXPECT_EQ(cut, 7);
    EXPECT_EQ(rest.left(cut), u"aaa bbb"_s);
    EXPECT_EQ(measured, (QList<qsizetype>{11, 7}));
    EXPECT_EQ(count, 2);
}

TEST(DropCapLayout, TheBackOffStopsAfterTwelveMeasurementsOrWithoutASpace)
{
    const QString rest = QStringList(40, u"w"_s).join(u' ');
    int count = 0;
    // The callback never reports a fit, so only the limit can end the loop. The text has 79
    // characters and the cut starts at 77; twelve steps of one letter and one space bring it to
    // 53.
    const qsizetype cut = backOffDropCapCut(rest, rest.size() - 2, false, [](qsizetype) { return 3; }, &count);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(cut, rest.size() - 2 - 12 * 2) << "the cut found last is kept unmeasured";

    count = 0;
    // The eight characters before the cut hold no space to go back to, so the cut stays after a
    // single measurement.
    EXPECT_EQ(backOffDropCapCut(u"abcdefgh ij"_s, 8, false, [](qsizetype) { return 3; }, &count), 8)
        << "no space before the cut";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(backOffDropCapCut(u"abc"_s, 3, false, [](qsizetype) { return 3; }, &count), 3)
        << "nothing to back off at the end";
}

TEST(DropCapLayout, BelowTheCapsWidthTheTextBesideItIsOnePixelWide)
{
    const DropCap cap = layoutDropCap(bodyInput(u"Narrow words"_s), 30);
    // What remains beside the cap at 30 px would be less than a pixel, and the layout needs a
    // positive width, so 1 is the lower bound.
    EXPECT_EQ(cap.besideWidth, 1);
}

// The cap has its own Medium weight whatever the opening word uses, while the rest of that word,
// "old", stays bold in the head.
TEST(DropCapRich, ABoldOpeningWordLeavesTheCapPlain)
{
    const DropCap cap = layoutDropCap(bodyInput(u"**Bold** opening and then "_s + kLong, true), 520);
    ASSERT_TRUE(cap.hasCap);
    const QFont capFont = cap.cap->paragraph().formats.first().format.font();
    EXPECT_EQ(capFont.weight(), QFont::Medium);
    EXPECT_EQ(cap.cap->text(), u"B"_s);
    EXPECT_TRUE(headOf(cap).startsWith(u"old opening"_s));
    EXPECT_EQ(cap.head->paragraph().formats.first().format.font().weight(), QFont::Bold);
}

TEST(DropCapRich, ALinkAtTheCapIsNotTappableBesideItButLaterLinksAre)
{
    const QString text = u"[Linked opening words](https://a.example/) and "_s + kLong.left(300)
        + u" [later](https://b.example/) and "_s + kLong.mid(300);
    const DropCap cap = layoutDropCap(bodyInput(text, true), 520);
    ASSERT_TRUE(cap.hasCap);
    EXPECT_TRUE(headOf(cap).startsWith(u"inked opening words"_s));
    QStringList targets;
    // Links are gathered from both parts, so the expected list proves that the opening link is in
    // neither of them and the later one is kept.
    for (const StyledParagraph &part : {cap.head->paragraph(), cap.tail->paragraph()}) {
        for (const StyledLink &link : part.links)
            targets.append(link.target);
    }
    EXPECT_EQ(targets, QStringList{u"https://b.example/"_s});
    // The point lies 20 px in and 4 px above the first baseline, on the letters of the former
    // link.
    EXPECT_FALSE(cap.head->linkAt(QPointF(20, cap.head->baseline(0) - 4)).has_value());
}

TEST(DropCapText, LaysOutAgainWhenItsWidthChanges)
{
    QmlHarness ui({}, QSize(700, 500));
    ASSERT_TRUE(ui.loadFile(QUrl(u"qrc:/Orvane/core/widgets/document/InlinePieces.qml"_s)))
        << ui.errors().toStdString();
    QQmlComponent component(&ui.engine());
    component.setData("import Orvane\nDropCapText { width: 600 }", QUrl(u"qrc:/dropCapTest.qml"_s));
    std::unique_ptr<QObject> made(component.create());
    auto *text = qobject_cast<DropCapText *>(made.get());
    ASSERT_TRUE(text) << component.errorString().toStdString();
    // Sets only the visual parent; the unique_ptr still owns the item and, declared after the
    // harness, destroys it first.
    text->setParentItem(qobject_cast<QQuickItem *>(ui.root()));
    text->setText(kLong);
    ui.settle();
    ASSERT_TRUE(text->hasCap());
    const qreal wide = text->besideWidth();
    const qreal wideHeight = text->implicitHeight();
    text->setWidth(400);
    // Read without settling first, so the new width must already count. The cap is unchanged, and
    // the text beside it loses exactly the 200 px taken from the item.
    EXPECT_NEAR(text->besideWidth(), wide - 200, 1e-6);
    EXPECT_GT(text->implicitHeight(), wideHeight);
    EXPECT_EQ(text->headText() + u' ' + text->tailText(), kLong.mid(1));
}
