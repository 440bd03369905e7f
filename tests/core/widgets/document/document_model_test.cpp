/*
 * Turns note blocks into display rows and checks the result, first as a plain conversion and then
 * through the list model that feeds the views. The conversion tests call buildBlockList directly
 * and compare view kind, texts, spacing and drop caps. The model tests go through setBlocks, which
 * updates rows and asks a highlighter for the spans of code rows. The counting highlighter answers
 * on a later turn of the event loop, so a test sees plain code first and has to wait for colour.
 * Its call log shows when a new request was made and when earlier spans were kept.
 */
#include "core/widgets/document/document_model.h"
#include "core/widgets/document/document_rows.h"
#include "core/widgets/note_image_providers.h"

#include "support/qt_printers.h"

#include <QAbstractItemModelTester>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Without an explicit id, the id is "b-" plus the first eight characters of the text, so texts
// with the same beginning share an id. Tests that follow a block from one setBlocks call to the
// next therefore pass an id of their own. For headings the indent argument carries the level.
NoteBlock block(NoteBlockType type, const QString &text, int indent = 0, const QString &id = QString())
{
    return NoteBlock{id.isEmpty() ? u"b-"_s + text.left(8) : id, type, text, indent};
}

// Joins the runs without a separator, so any space in the result comes from the note text itself.
QString piecesText(const QList<InlinePiece> &pieces)
{
    QString text;
    for (const InlinePiece &piece : pieces) {
        for (const InlineRun &run : piece.runs)
            text += run.text;
    }
    return text;
}

// A highlighter that counts its calls and answers at once with one keyword span over the code.
struct CountingHighlighter {
    // Shared, because highlighter() hands out a closure that may outlive this object, as it does
    // for the temporary CountingHighlighter{} in the task tests. The closure and the test both
    // append to and read the same list.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();

    // Static and with parameters by value: the coroutine frame then owns both strings while it is
    // suspended and holds no pointer to a highlighter that may already be gone.
    static QCoro::Task<std::optional<QList<HlSpan>>> answer(QString code, QString language)
    {
        // Answers on a later turn of the event loop, as the worker does.
        QTimer later;
        // A single shot at 0 ms fires as soon as the event loop runs again. Until a test waits, no
        // answer can arrive.
        later.setSingleShot(true);
        later.start(0);
        co_await later;
        // No value means that the language is not known, which differs from an empty list of
        // spans.
        if (language == u"none"_s)
            co_return std::nullopt;
        co_return QList<HlSpan>{HlSpan{code, u"keyword"_s, std::nullopt}};
    }

    DocumentModel::Highlighter highlighter() const
    {
        // The call is logged before the coroutine starts, as "python:x = 1" for example, so the
        // log grows at the request and not at the answer. The append has to come before the moves,
        // which leave the two strings unusable.
        return [calls = calls](QString code, QString language) {
            calls->append(language + u':' + code);
            return answer(std::move(code), std::move(language));
        };
    }
};

} // namespace

// Each case converts a single block on its own with drop caps switched off. Only "x", "X" and a
// blank between the brackets make a task, so "[y] item" stays a bullet with its text whole. A
// bullet's marker is an em dash at the top level and a middle dot at the deeper levels tested. A
// table of one line still gives a row, but with the empty view.
TEST(DocumentModelBlocks, MapsEveryBlockToItsView)
{
    const struct {
        NoteBlock block;
        BlockView view;
        QString text;      // the plain text of headings and code, or of the inline pieces
        QString marker;
        bool checked;
        // In pixels, while the row holds a level: level 1 gives 18 and level 3 gives 54. The
        // heading case passes 2 as its level and still expects 0 here.
        qreal indent;
    } cases[] = {
        {block(NoteBlockType::heading, u"**a**&nbsp;b"_s, 2), BlockView::heading, u"**a**\u00A0b"_s, {}, false, 0},
        {block(NoteBlockType::paragraph, u"Plain *words*"_s), BlockView::paragraph, u"Plain words"_s, {}, false, 0},
        {block(NoteBlockType::bullet, u"milk"_s), BlockView::bullet, u"milk"_s, u"\u2014"_s, false, 0},
        {block(NoteBlockType::bullet, u"oat milk"_s, 1), BlockView::bullet, u"oat milk"_s, u"\u00B7"_s, false, 18},
        {block(NoteBlockType::bullet, u"deep"_s, 3), BlockView::bullet, u"deep"_s, u"\u00B7"_s, false, 54},
        {block(NoteBlockType::bullet, u"[x] done"_s), BlockView::task, u"done"_s, {}, true, 0},
        {block(NoteBlockType::bullet, u"[X] Done too"_s, 1), BlockView::task, u"Done too"_s, {}, true, 18},
        {block(NoteBlockType::bullet, u"[ ] open"_s), BlockView::task, u"open"_s, {}, false, 0},
        {block(NoteBlockType::bullet, u"[y] item"_s), BlockView::bullet, u"[y] item"_s, u"\u2014"_s, false, 0},
        {block(NoteBlockType::numbered, u"first"_s), BlockView::numbered, u"first"_s, u"1."_s, false, 0},
        {block(NoteBlockType::quote, u"said"_s), BlockView::quote, u"said"_s, {}, false, 0},
        {block(NoteBlockType::code, u"PYTHON\nprint(1)"_s), BlockView::code, u"print(1)"_s, {}, false, 0},
        {block(NoteBlockType::code, u"x = 1"_s), BlockView::code, u"x = 1"_s, {}, false, 0},
        {block(NoteBlockType::divider, QString()), BlockView::divider, QString(), {}, false, 0},
        {block(NoteBlockType::table, u"| a | b |"_s), BlockView::empty, QString(), {}, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.block.text.toStdString());
        const QList<DocumentRow> rows = buildBlockList({c.block}, false);
        ASSERT_EQ(rows.size(), 1);
        const DocumentRow &row = rows.first();
        EXPECT_EQ(row.view, c.view);
        EXPECT_EQ(row.blockId, c.block.id);
        // Headings and code carry their text in row.text, the other views in row.pieces. That is
        // why the heading case still shows its asterisks, though its &nbsp; has become a no-break
        // space.
        const bool plain = c.view == BlockView::heading || c.view == BlockView::code;
        EXPECT_EQ(plain ? row.text : piecesText(row.pieces), c.text);
        EXPECT_EQ(row.marker, c.marker);
        EXPECT_EQ(row.checked, c.checked);
        EXPECT_EQ(row.indent * kListIndentStep, c.indent);
    }
    // No blocks give no rows, even when a drop cap is allowed.
    EXPECT_TRUE(buildBlockList({}, true).isEmpty());
}

// The text before the first line break names the language. It is trimmed for both fields, but only
// the label is lower-cased; the language keeps its capitals. Later line breaks belong to the code,
// so the two print lines stay together.
TEST(DocumentModelBlocks, CodeLabelIsTheLowerCasedLanguageAndAbsentWithoutALineBreak)
{
    const QList<DocumentRow> rows = buildBlockList(
        {block(NoteBlockType::code, u"  PYTHON \nprint(1)\nprint(2)"_s), block(NoteBlockType::code, u"SELECT 1"_s)},
        false);
    EXPECT_EQ(rows.at(0).label, u"python"_s);
    EXPECT_EQ(rows.at(0).language, u"PYTHON"_s);
    EXPECT_EQ(rows.at(0).text, u"print(1)\nprint(2)"_s);
    // Without a line break the whole text is code, and "SELECT" is not mistaken for a language.
    EXPECT_EQ(rows.at(1).label, QString());
    EXPECT_EQ(rows.at(1).text, u"SELECT 1"_s);
}

TEST(DocumentModelBlocks, HeadingsTakeTheirLevelsLook)
{
    const QList<DocumentRow> rows = buildBlockList({block(NoteBlockType::heading, u"One"_s, 1),
                                                    block(NoteBlockType::heading, u"Two"_s, 2),
                                                    block(NoteBlockType::heading, u"Three"_s, 3),
                                                    block(NoteBlockType::heading, u"Four"_s, 4)},
                                                   false);
    // One entry for each level from 1 to 4. Levels 3 and 4 are both muted with the same letter
    // spacing; size, space above and the italic style tell them apart.
    const struct {
        qreal size, spacing, above;
        bool muted, italic;
    } looks[] = {{24, 0.2, 26, false, false}, {18, 0.3, 24, false, false}, {16, 0.5, 18, true, false},
                 {14.5, 0.5, 15, true, true}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i + 1);
        const HeadingLook look = headingLook(rows.at(i).headingLevel);
        EXPECT_EQ(rows.at(i).headingLevel, i + 1);
        EXPECT_EQ(look.size, looks[i].size);
        EXPECT_EQ(look.letterSpacing, looks[i].spacing);
        EXPECT_EQ(rows.at(i).spaceAbove, looks[i].above);
        // The space below is the same at all four levels; only the space above changes with the
        // level.
        EXPECT_EQ(rows.at(i).spaceBelow, 7);
        EXPECT_EQ(look.muted, looks[i].muted);
        EXPECT_EQ(look.italic, looks[i].italic);
    }
}

// Neighbouring quotes must touch for their bars to read as one, so the distance between them is
// padding inside the rows and not space outside. Two neighbours give 6 below plus 6 above, 12 px
// in all. The outer ends get no padding, and only the last quote has space below, which sets off
// the paragraph.
TEST(DocumentModelBlocks, ThreeQuotesMakeOneBarWithSpaceAfterTheLastOnly)
{
    const QList<DocumentRow> rows = buildBlockList({block(NoteBlockType::quote, u"one"_s),
                                                    block(NoteBlockType::quote, u"two"_s),
                                                    block(NoteBlockType::quote, u"three"_s),
                                                    block(NoteBlockType::paragraph, u"after"_s)},
                                                   false);
    const struct {
        qreal padTop, padBottom, below;
    } expected[] = {{0, 6, 0}, {6, 6, 0}, {6, 0, 16}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows.at(i).padTop, expected[i].padTop);
        EXPECT_EQ(rows.at(i).padBottom, expected[i].padBottom);
        EXPECT_EQ(rows.at(i).spaceBelow, expected[i].below);
        EXPECT_EQ(rows.at(i).spaceAbove, 0);
    }
}

// With drop caps allowed, headings are passed over and the first paragraph takes the cap. Any
// paragraph after it stays ordinary.
TEST(DocumentModelBlocks, DropCapFallsOnTheFirstParagraphAfterHeadingsOnly)
{
    const QList<DocumentRow> afterHeading = buildBlockList(
        {block(NoteBlockType::heading, u"Title"_s, 1), block(NoteBlockType::paragraph, u"Opening **words**"_s),
         block(NoteBlockType::paragraph, u"Second"_s)},
        true);
    EXPECT_EQ(afterHeading.at(1).view, BlockView::dropCap);
    // The row keeps the raw text with its asterisks, and the flag says that they still have to be
    // parsed. Text without marks leaves the flag off.
    EXPECT_TRUE(afterHeading.at(1).dropCapRich);
    EXPECT_EQ(afterHeading.at(1).text, u"Opening **words**"_s);
    EXPECT_EQ(afterHeading.at(2).view, BlockView::paragraph);

    const QList<DocumentRow> plain = buildBlockList({block(NoteBlockType::paragraph, u"Opening words"_s)}, true);
    EXPECT_EQ(plain.at(0).view, BlockView::dropCap);
    EXPECT_FALSE(plain.at(0).dropCapRich);

    // A bullet ahead of the paragraph uses up the chance: the drop cap is not passed on to a
    // paragraph further down.
    const QList<DocumentRow> listFirst = buildBlockList(
        {block(NoteBlockType::bullet, u"item"_s), block(NoteBlockType::paragraph, u"Later"_s)}, true);
    EXPECT_EQ(listFirst.at(1).view, BlockView::paragraph);
    EXPECT_EQ(buildBlockList({block(NoteBlockType::paragraph, QString())}, true).at(0).view, BlockView::paragraph)
        << "an empty paragraph gets no drop cap";
    EXPECT_EQ(buildBlockList({block(NoteBlockType::paragraph, u"Opening"_s)}, false).at(0).view,
              BlockView::paragraph);
}

// Each condition is broken alone and put back before the next one, so every false result has a
// single cause: a pending note, a style other than prose, or a missing transcript.
TEST(DocumentModelBlocks, DropCapIsAllowedForFinishedProseWithATranscript)
{
    Note note;
    note.style = NoteStyle::prose;
    note.rawTranscript = u"so we met"_s;
    EXPECT_TRUE(allowsDropCap(note));
    note.pending = true;
    EXPECT_FALSE(allowsDropCap(note));
    note.pending = false;
    note.style = NoteStyle::outline;
    EXPECT_FALSE(allowsDropCap(note));
    note.style = NoteStyle::prose;
    note.rawTranscript.reset();
    EXPECT_FALSE(allowsDropCap(note));
}

TEST(DocumentModelRows, ExposesRowsToViewsAndPassesTheModelTester)
{
    CountingHighlighter highlighter;
    DocumentModel model(highlighter.highlighter());
    // Attached before the first setBlocks, so that it watches the rows come in. In Fatal mode a
    // broken model contract ends the run at once.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy counted(&model, &DocumentModel::countChanged);
    model.setBlocks({block(NoteBlockType::bullet, u"[x] done"_s, 1, u"t1"_s),
                     block(NoteBlockType::table, u"| a |\n| :-: |\n| **b** |"_s)});
    // Two rows arrive in one call, and the count is announced once, not once for each row.
    EXPECT_EQ(counted.count(), 1);
    ASSERT_EQ(model.rowCount(), 2);
    const QModelIndex task = model.index(0);
    EXPECT_EQ(model.data(task, DocumentModel::KindRole).toString(), u"task"_s);
    EXPECT_EQ(model.data(task, DocumentModel::BlockIdRole).toString(), u"t1"_s);
    // The role gives pixels, already multiplied by the indent step, whereas DocumentRow::indent
    // holds the level 1.
    EXPECT_EQ(model.data(task, DocumentModel::IndentRole).toReal(), 18);
    EXPECT_TRUE(model.data(task, DocumentModel::CheckedRole).toBool());
    const QVariantList pieces = model.data(task, DocumentModel::PiecesRole).toList();
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_FALSE(pieces.first().toMap().value(u"image"_s).toBool());
    const QModelIndex table = model.index(1);
    EXPECT_EQ(model.data(table, DocumentModel::HeaderRole).toStringList(), QStringList{u"a"_s});
    EXPECT_EQ(model.data(table, DocumentModel::AlignsRole).toStringList(), QStringList{u"center"_s});
    // Of the three table lines the first is the header and the second sets the alignment, which
    // leaves one row of cells.
    EXPECT_EQ(model.data(table, DocumentModel::CellsRole).toList().size(), 1);
    // Role 0 is Qt::DisplayRole. The model has nothing for it, so views have to ask for the named
    // roles.
    EXPECT_FALSE(model.data(table, 0).isValid());
    EXPECT_TRUE(model.roleNames().values().contains("codeSpans"));
}

TEST(DocumentModelRows, AnImagePieceCarriesItsAddressAndTexts)
{
    const QString attachment = u"attachments/"_s + QString(32, u'a') + u".png"_s;
    const QString text = u"Before ![](%1) between ![a lake](https://example.org/lake.jpg) after"_s.arg(attachment);
    const QVariantList pieces = pieceMaps(inlinePieces(text));
    // Text, image, text, image, text: the images sit at positions 1 and 3.
    ASSERT_EQ(pieces.size(), 5);
    const QVariantMap first = pieces.at(1).toMap();
    EXPECT_TRUE(first.value(u"image"_s).toBool());
    EXPECT_EQ(first.value(u"source"_s).toString(), attachment);
    EXPECT_EQ(first.value(u"url"_s).toUrl(), noteImageUrl(attachment));
    // Without an alt text the placeholder and the failure text differ, because a missing
    // attachment gets a message about this device. An alt text, as in the second image, replaces
    // both. A web image without one falls back to "[image]" on failure.
    EXPECT_EQ(first.value(u"placeholder"_s).toString(), u"[image]"_s);
    EXPECT_EQ(first.value(u"failureText"_s).toString(), u"Image not available on this device"_s);
    const QVariantMap second = pieces.at(3).toMap();
    EXPECT_EQ(second.value(u"alt"_s).toString(), u"a lake"_s);
    EXPECT_EQ(second.value(u"placeholder"_s).toString(), u"a lake"_s);
    EXPECT_EQ(second.value(u"failureText"_s).toString(), u"a lake"_s);
    EXPECT_EQ(imageFailureText(u"https://example.org/x.png"_s, QString()), u"[image]"_s);
}

TEST(DocumentModelTasks, TheToggleGetsTheBlockIdAndTheOppositeMarkOnlyWhenInstalled)
{
    DocumentModel model(CountingHighlighter{}.highlighter());
    model.setBlocks({block(NoteBlockType::bullet, u"[x] done"_s, 0, u"t1"_s),
                     block(NoteBlockType::bullet, u"[ ] open"_s, 0, u"t2"_s),
                     block(NoteBlockType::bullet, u"plain"_s, 0, u"b3"_s)});
    model.toggleTask(0); // no callback: nothing happens
    EXPECT_FALSE(model.tasksToggleable());

    QList<std::pair<QString, bool>> toggled;
    QSignalSpy toggleable(&model, &DocumentModel::tasksToggleableChanged);
    model.setOnToggleTask([&toggled](const QString &id, bool checked) { toggled.append({id, checked}); });
    EXPECT_TRUE(model.tasksToggleable());
    EXPECT_EQ(toggleable.count(), 1);
    model.toggleTask(0);
    model.toggleTask(1);
    // Row 2 is a bullet without a box and row 7 is past the end. Both calls have to be ignored, so
    // the list below holds two entries.
    model.toggleTask(2);
    model.toggleTask(7);
    // The callback receives the mark to set, not the one shown: ticked t1 reports false and open
    // t2 reports true.
    EXPECT_EQ(toggled, (QList<std::pair<QString, bool>>{{u"t1"_s, false}, {u"t2"_s, true}}));
}

// Both calls pass the same ids in the same order, which lets the model update in place. A reset
// would make views rebuild all their rows for one tick.
TEST(DocumentModelTasks, ATickedTaskChangesOnlyItsRow)
{
    DocumentModel model(CountingHighlighter{}.highlighter());
    model.setBlocks({block(NoteBlockType::paragraph, u"intro"_s, 0, u"p"_s),
                     block(NoteBlockType::bullet, u"[ ] open"_s, 0, u"t"_s)});
    // The spies are created after the first fill, so they count only what the tick causes.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setBlocks({block(NoteBlockType::paragraph, u"intro"_s, 0, u"p"_s),
                     block(NoteBlockType::bullet, u"[x] open"_s, 0, u"t"_s)});
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    // The first argument of dataChanged is the top left index of the changed range.
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 1);
    EXPECT_TRUE(model.row(1).checked);
}

TEST(DocumentModelCode, HighlightsOncePerCodeAndLanguageChange)
{
    CountingHighlighter highlighter;
    DocumentModel model(highlighter.highlighter());
    const NoteBlock code = block(NoteBlockType::code, u"python\nx = 1"_s, 0, u"c"_s);
    model.setBlocks({code});
    EXPECT_FALSE(model.codeSpans(0).has_value()) << "plain until the spans arrive";
    // Created before the event loop runs, so the one change it counts is the arrival of the spans.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.codeSpans(0).has_value(); }, 2000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.data(model.index(0), DocumentModel::HighlightedRole).toBool());
    EXPECT_EQ(model.codeSpans(0)->first().className, u"keyword"_s);

    // The same body shown again, and a task ticked around it: no new request.
    model.setBlocks({code});
    // The code block moves from row 0 to row 1 here. Its spans have to move along with it, which
    // the check of row 1 below confirms.
    model.setBlocks({block(NoteBlockType::bullet, u"[ ] a"_s, 0, u"t"_s), code});
    // Gives a delayed request time to show up in the log before it is compared.
    QTest::qWait(20);
    EXPECT_EQ(*highlighter.calls, QStringList{u"python:x = 1"_s});
    EXPECT_TRUE(model.codeSpans(1).has_value());

    model.setBlocks({block(NoteBlockType::code, u"python\nx = 2"_s, 0, u"c"_s)});
    // Follows the previous call without a wait, so the answer for the Python body is still
    // outstanding when the language changes. A new body and a new language each cause a request of
    // their own, hence three log entries.
    model.setBlocks({block(NoteBlockType::code, u"ruby\nx = 2"_s, 0, u"c"_s)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.codeSpans(0).has_value(); }, 2000));
    EXPECT_EQ(*highlighter.calls, (QStringList{u"python:x = 1"_s, u"python:x = 2"_s, u"ruby:x = 2"_s}));
}

TEST(DocumentModelCode, AnUnknownLanguageStaysPlain)
{
    CountingHighlighter highlighter;
    DocumentModel model(highlighter.highlighter());
    model.setBlocks({block(NoteBlockType::code, u"none\nwhatever"_s)});
    QTest::qWait(20);
    // The request is made once; an answer without a value leaves the row plain and is not asked
    // for again during the wait.
    EXPECT_EQ(highlighter.calls->size(), 1);
    EXPECT_FALSE(model.codeSpans(0).has_value());
    EXPECT_FALSE(model.data(model.index(0), DocumentModel::HighlightedRole).toBool());
}

TEST(DocumentModelCode, TheAppsHighlighterColoursPythonOnItsWorker)
{
    // No highlighter is passed, so the default one does the work. The limit is 20 s instead of the
    // 2 s used above, but the wait ends as soon as the spans are there.
    DocumentModel model;
    model.setBlocks({block(NoteBlockType::code, u"python\ndef greet(name):\n    return 'hi ' + name"_s)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.codeSpans(0).has_value(); }, 20000));
}
