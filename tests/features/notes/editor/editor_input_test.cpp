// The editor's keys on its real text fields: Tab and Shift+Tab on list lines, Ctrl+B, and undo
// and redo across a format command.

#include "features/notes/editor/editor_controller.h"

#include "support/ui/qml_harness.h"

#include <QQuickItem>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

const QUrl kEditor(u"qrc:/Orvane/features/notes/editor/OrvaneEditor.qml"_s);

// Loads the editor outside a pane and puts the focus in its body, so typed text and keys go there
// without further setup.
class EditorInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, which is why the tests use
        // body without a null check.
        ASSERT_TRUE(ui.loadFile(kEditor, {{u"inPane"_s, false}})) << ui.errors().toStdString();
        ui.settle();
        body = ui.find(u"editorBody"_s);
        ASSERT_NE(body, nullptr);
        body->forceActiveFocus();
        ui.settle();
    }

    QString bodyText() const { return body->property("text").toString(); }
    // The item is known here just as a QQuickItem, so select is looked up by name at run time. The
    // end is exclusive: 4 to 5 covers one character.
    void select(int start, int end) { QMetaObject::invokeMethod(body, "select", Q_ARG(int, start), Q_ARG(int, end)); }

    QmlHarness ui{{}, QSize(900, 700)};
    QQuickItem *body = nullptr;
};

TEST_F(EditorInput, TabIndentsAndShiftTabOutdentsListLinesInTheBodyOnly)
{
    // One leading space is less than a full indent step. Shift+Tab takes that single space away,
    // and Tab then adds two.
    ui.typeText(u" - x"_s);
    ASSERT_EQ(bodyText(), u" - x"_s);
    ui.keyClick(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(bodyText(), u"- x"_s);
    ui.keyClick(Qt::Key_Tab);
    EXPECT_EQ(bodyText(), u"  - x"_s);
    EXPECT_TRUE(body->hasActiveFocus()) << "Tab does not move the focus";

    // In the title Ctrl+B formats nothing.
    QQuickItem *title = ui.find(u"editorTitle"_s);
    title->forceActiveFocus();
    ui.keyClick(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(title->property("text").toString(), QString());
    EXPECT_EQ(bodyText(), u"  - x"_s);
}

TEST_F(EditorInput, CtrlBWrapsTheSelectionAndUndoAndCtrlYFollowIt)
{
    ui.typeText(u"say x now"_s);
    // In "say x now" the x is at index 4. After the format it sits at index 6, and the selection
    // has to have moved with it.
    select(4, 5);
    ui.keyClick(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(bodyText(), u"say **x** now"_s);
    EXPECT_EQ(body->property("selectedText").toString(), u"x"_s);

    ui.keyClick(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(bodyText(), u"say x now"_s) << "one undo takes the whole format back";
    ui.keyClick(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(bodyText(), u"say **x** now"_s);

    auto *controller = ui.root()->findChild<EditorController *>();
    ASSERT_NE(controller, nullptr);
    // The controller holds its own copy of the text, so a change the field makes by itself must
    // reach it too.
    EXPECT_EQ(controller->bodyText(), u"say **x** now"_s) << "the controller follows undo and redo";
}

TEST_F(EditorInput, TheFormatBarShowsWhileTheBodyHasTheFocus)
{
    QQuickItem *bar = ui.find(u"editorFormatBar"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    ui.typeText(u"quote me"_s);
    // Nothing is selected here, so the quote mark goes in front of the line with the caret.
    ASSERT_TRUE(ui.click(u"formatQuote"_s));
    EXPECT_EQ(bodyText(), u"> quote me"_s);
    EXPECT_TRUE(body->hasActiveFocus()) << "the bar leaves the focus in the body";

    ui.find(u"editorTitle"_s)->forceActiveFocus();
    ui.settle();
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
} // namespace orvane::test
