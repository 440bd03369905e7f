/*
 * Loads the QML note document over a model the test fills, then clicks and reads items the way a
 * user would meet them. DocumentStage holds the model and the window; a test finds items by name,
 * changes the model or clicks, and settles the interface before it looks at the result. Image
 * tests move the app's folders to a temporary directory first and put them back after the stage is
 * gone. Code tests wait until the spans have reached the text item.
 */
#include "core/widgets/document/code_text.h"
#include "core/widgets/document/document_model.h"
#include "core/widgets/image_viewer.h"
#include "core/widgets/note_image_providers.h"
#include "core/widgets/prompt_service.h"

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_store.h"
#include "support/fixtures.h"
#include "support/sync_wait.h"
#include "support/test_images.h"
#include "support/qt_printers.h"
#include "support/ui/qml_harness.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// Marks the first three characters as a keyword whatever the language is. The second span has no
// class and covers the rest, so together they hold the whole code.
QCoro::Task<std::optional<QList<HlSpan>>> keywordSpans(QString code, QString)
{
    co_return QList<HlSpan>{HlSpan{code.left(3), u"keyword"_s, std::nullopt},
                            HlSpan{code.mid(3), std::nullopt, std::nullopt}};
}

// A note document with the UiHost over it, on a model the test fills.
class DocumentStage
{
public:
    explicit DocumentStage(QList<NoteBlock> blocks, QSize size = QSize(800, 900))
        : model([](QString code, QString language) { return keywordSpans(std::move(code), std::move(language)); })
        , ui({}, size)
    {
        model.setBlocks(std::move(blocks));
        loaded = ui.loadFile(QUrl::fromLocalFile(fixturePath(u"ui/DocumentStage.qml"_s)),
                             {{u"document"_s, QVariant::fromValue(static_cast<QObject *>(&model))}});
        // An ASSERT cannot be used in a constructor, because it returns from the function. The
        // failure is recorded here, and each test checks loaded before it touches an item.
        if (!loaded)
            ADD_FAILURE() << ui.errors().toStdString();
        ui.settle();
    }

    // Declared before ui and so destroyed after it: the loaded items refer to the model and must
    // not outlive it.
    DocumentModel model;
    QmlHarness ui;
    bool loaded = false;
};

} // namespace

TEST(NoteDocumentTasks, OnlyTheBoxTogglesAndOnlyWithACallback)
{
    DocumentStage stage({NoteBlock{u"t1"_s, NoteBlockType::bullet, u"[ ] buy a long loaf of rye bread"_s, 0}});
    ASSERT_TRUE(stage.loaded);
    QQuickItem *box = stage.ui.find(u"taskBox0"_s);
    QQuickItem *text = stage.ui.find(u"listText0"_s);
    ASSERT_TRUE(box && text);

    QList<std::pair<QString, bool>> toggled;
    stage.ui.click(box); // no callback yet: inert
    stage.model.setOnToggleTask([&toggled](const QString &id, bool checked) { toggled.append({id, checked}); });
    // Lets the interface take up the new callback, which turns the box from inert to clickable,
    // before the next clicks.
    stage.ui.settle();
    stage.ui.click(text);
    EXPECT_TRUE(toggled.isEmpty()) << "the text does not toggle";
    stage.ui.click(box);
    EXPECT_EQ(toggled, (QList<std::pair<QString, bool>>{{u"t1"_s, true}}));
}

TEST(NoteDocumentImages, ATapOpensTheViewerWithTheSourceAndAltText)
{
    QTemporaryDir dir;
    // Has to come before the write, so that the attachment lands in the temporary directory and
    // the document finds it there.
    AppFolders::setRootsForTesting(dir.filePath(u"data"_s), dir.filePath(u"support"_s), dir.filePath(u"tmp"_s));
    const QString id = QString(32, u'c');
    syncWait(AttachmentStore::write(id, u"png"_s, encodeImage(noiseImage(QSize(300, 2000)), "png")));
    const QString source = u"attachments/"_s + id + u".png"_s;
    {
        // The inner scope closes the document before the folders are reset, so no image is looked
        // up under the real ones.
        DocumentStage stage(
            {NoteBlock{u"p"_s, NoteBlockType::paragraph, u"Look: ![the ridge](%1) and below"_s.arg(source), 0}});
        ASSERT_TRUE(stage.loaded);
        QQuickItem *image = stage.ui.find(u"inlineImage"_s);
        ASSERT_TRUE(image);
        ASSERT_TRUE(QTest::qWaitFor([&] { return image->isVisible(); }, 5000));
        stage.ui.settle();
        EXPECT_EQ(image->height(), 360) << "a 2000-px-high image is shown 360 px high";
        // The proportions are kept: 300 * 360 / 2000 = 54.
        EXPECT_EQ(image->width(), 54);

        stage.ui.click(image);
        // The viewer opens as a prompt request. There may be no current service yet, so the
        // pointer is tested before its count.
        ASSERT_TRUE(
            QTest::qWaitFor([] { return PromptService::current() && PromptService::current()->count() > 0; }, 3000));
        auto *request = qobject_cast<ImageViewerRequest *>(PromptService::current()->top());
        ASSERT_TRUE(request);
        EXPECT_EQ(request->model()->source(), noteImageUrl(source));
        EXPECT_EQ(request->model()->alt(), u"the ridge"_s);
    }
    AppFolders::resetRootsForTesting();
}

TEST(NoteDocumentImages, AMissingAttachmentShowsItsFailureText)
{
    QTemporaryDir dir;
    AppFolders::setRootsForTesting(dir.filePath(u"data"_s), dir.filePath(u"support"_s), dir.filePath(u"tmp"_s));
    {
        // The attachment is named but never written. With no alt text given, the message about
        // this device appears instead of one.
        DocumentStage stage({NoteBlock{u"p"_s, NoteBlockType::paragraph,
                                       u"![](attachments/%1.jpg)"_s.arg(QString(32, u'd')), 0}});
        ASSERT_TRUE(stage.loaded);
        QQuickItem *text = stage.ui.find(u"inlineImageText"_s);
        ASSERT_TRUE(text);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return text->property("text").toString() == u"Image not available on this device"_s; }, 5000));
    }
    AppFolders::resetRootsForTesting();
}

TEST(NoteDocumentCode, ShowsTheLabelAndColoursTheCodeWhenItsSpansArrive)
{
    DocumentStage stage({NoteBlock{u"c"_s, NoteBlockType::code, u"PYTHON\ndef f(): pass"_s, 0}});
    ASSERT_TRUE(stage.loaded);
    QQuickItem *label = stage.ui.find(u"codeLabel"_s);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), u"python"_s);
    auto *code = qobject_cast<CodeText *>(stage.ui.find(u"codeText"_s));
    ASSERT_TRUE(code);
    ASSERT_TRUE(QTest::qWaitFor([&] { return code->highlighted(); }, 3000));
    const QList<QColor> colors = code->characterColors();
    // The 13 characters of "def f(): pass"; the language line is not part of the code shown.
    ASSERT_EQ(colors.size(), 13);
    EXPECT_EQ(colors.at(0), code->colors().accent) << "a keyword";
    // Position 5 is the opening parenthesis, past the three characters marked as a keyword.
    EXPECT_EQ(colors.at(5), code->colors().ink) << "plain code";
}

TEST(NoteDocumentRows, AnEmptyBodyShowsNothingAndAOneLineTableTakesNoSpace)
{
    DocumentStage stage({NoteBlock{u"t"_s, NoteBlockType::table, u"| a | b |"_s, 0},
                         NoteBlock{u"p"_s, NoteBlockType::paragraph, u"after"_s, 0}});
    ASSERT_TRUE(stage.loaded);
    QQuickItem *table = stage.ui.find(u"documentBlock0"_s);
    ASSERT_TRUE(table);
    // A table needs more than its header line. The row still exists, so row numbers keep matching
    // the blocks, but it takes no height.
    EXPECT_EQ(table->height(), 0);
    stage.model.setBlocks({});
    stage.ui.settle();
    // Looked up again by name, since the earlier pointer may refer to an item that was destroyed
    // with its row.
    EXPECT_EQ(stage.ui.find(u"documentBlock0"_s), nullptr);
}
