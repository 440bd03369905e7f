// The navigators on screen: the root StackView with the shell's StackView inside it, following the
// router, with placeholders for screens not built yet and the fade-and-scale transition.

#include "router/app_router.h"
#include "router/app_routes.h"
#include "router/page_stack.h"
#include "support/sync_wait.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"

#include <QElapsedTimer>
#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

class AppRouterView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so the tests can use
        // rootStack without a null check.
        ASSERT_TRUE(ui.loadRoute(u"/"_s)) << ui.errors().toStdString();
        rootStack = ui.find(u"rootStack"_s);
        ASSERT_NE(rootStack, nullptr);
    }

    static QQuickItem *top(QQuickItem *stack) { return stack->property("currentItem").value<QQuickItem *>(); }
    static int depth(QQuickItem *stack) { return stack->property("depth").toInt(); }
    static bool busy(QQuickItem *stack) { return stack->property("busy").toBool(); }
    // Looked up afresh on each call, because the shell's stack can be reached only while the shell
    // is the root's current page. Under a root page such as /note/n1 this answers null.
    QQuickItem *shellStack() const
    {
        QQuickItem *shell = top(rootStack);
        return shell && shell->objectName() == u"shellRoute"_s ? shell->findChild<QQuickItem *>(u"shellStack"_s)
                                                                 : nullptr;
    }
    /// The view `page` shows: the name on a placeholder, else the QML type of a built screen.
    static QString viewOf(QQuickItem *page)
    {
        if (!page)
            return {};
        const QString placeholder = page->property("viewName").toString();
        if (!placeholder.isEmpty())
            return placeholder;
        // A QML type's class name carries a generated suffix starting at _QML, which is cut off
        // here. Without that marker indexOf() gives -1 and left(-1) keeps the whole name.
        const QString type = QString::fromLatin1(page->metaObject()->className());
        return type.left(type.indexOf(u"_QML"_s));
    }
    bool settled(QQuickItem *stack) { return waitUntil([&] { return !busy(stack); }); }

    // Declared before ui, whose initializer hands this router to the container; members are
    // initialized in the order of their declaration.
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    QmlHarness ui{{routerProvider.overrideWithValue(std::shared_ptr<Router>(router))}, QSize(1000, 700)};
    QQuickItem *rootStack = nullptr;
};

TEST_F(AppRouterView, TheShellHoldsTheShellPagesAndRootPagesCoverIt)
{
    ASSERT_NE(shellStack(), nullptr);
    EXPECT_EQ(depth(rootStack), 1);
    EXPECT_TRUE(viewOf(top(shellStack())).startsWith(u"LibraryScreen"_s)) << viewOf(top(shellStack())).toStdString();

    router->push(u"/notebook/all"_s);
    ASSERT_TRUE(settled(shellStack()));
    EXPECT_EQ(depth(shellStack()), 2);
    EXPECT_TRUE(viewOf(top(shellStack())).startsWith(u"NotebookScreen"_s)) << viewOf(top(shellStack())).toStdString();
    EXPECT_EQ(top(shellStack())->property("notebookId").toString(), u"all"_s);

    // Kept to compare pointers later: after go() the root must show this very item, not a newly
    // built shell.
    QQuickItem *shell = top(rootStack);
    router->push(u"/note/n1"_s);
    ASSERT_TRUE(settled(rootStack));
    EXPECT_EQ(depth(rootStack), 2);
    EXPECT_TRUE(viewOf(top(rootStack)).startsWith(u"NoteViewScreen"_s)) << viewOf(top(rootStack)).toStdString();

    // Going to a shell location closes the page over the shell and keeps the shell itself.
    router->go(u"/search"_s);
    // The root comes first, as shellStack() is null until the shell is the current page again.
    ASSERT_TRUE(settled(rootStack));
    EXPECT_EQ(depth(rootStack), 1);
    EXPECT_EQ(top(rootStack), shell);
    ASSERT_TRUE(settled(shellStack()));
    // go() replaces the shell's pages where push() added one, so the notebook page is gone and the
    // depth falls from 2 to 1.
    EXPECT_EQ(depth(shellStack()), 1);
    EXPECT_TRUE(viewOf(top(shellStack())).startsWith(u"SearchScreen"_s)) << viewOf(top(shellStack())).toStdString();
}

TEST_F(AppRouterView, APlaceholderNamesItsViewBelowTheCaptionInset)
{
    // Any full-window route whose screen is not built yet; once every screen is, there is no
    // placeholder left to show.
    std::optional<RouteDefinition> unbuilt;
    // The pattern itself is pushed as the location below, so one with a ':' parameter would not
    // do. A view without a component in the QML module counts as not built.
    for (const RouteDefinition &route : appRoutes()) {
        if (route.level == RouteLevel::root && !route.pattern.contains(u':')
            && !moduleTypeComponent(ui.engine(), route.view)) {
            unbuilt = route;
            break;
        }
    }
    if (!unbuilt)
        GTEST_SKIP() << "every full-window route has its screen";
    router->push(unbuilt->pattern);
    ASSERT_TRUE(settled(rootStack));
    QQuickItem *page = top(rootStack);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), u"routePlaceholder"_s);
    auto *name = page->findChild<QQuickItem *>(u"routePlaceholderView"_s);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), unbuilt->view);
    // Mapped to the scene because the item's own y is relative to its parent, while the inset is
    // measured from the top of the window.
    EXPECT_GE(name->mapToScene(QPointF(0, 0)).y(), 48.0);
}

TEST_F(AppRouterView, AnEnteringPageFadesAndGrowsOverAStillPage)
{
    QQuickItem *below = top(rootStack);
    // Started before the push so that the whole transition falls inside the measured time. Only a
    // lower bound is checked, which a slow machine cannot break.
    QElapsedTimer clock;
    clock.start();
    router->push(u"/note/n1"_s);
    QQuickItem *entering = top(rootStack);
    ASSERT_NE(entering, below);
    ASSERT_TRUE(busy(rootStack));
    // Samples the animation part way, 60 ms into at least 300. The scale runs from 0.985 up to 1,
    // so a value in between shows that it is moving.
    QTest::qWait(60);
    EXPECT_LT(entering->opacity(), 1.0);
    EXPECT_LT(entering->scale(), 1.0);
    EXPECT_GE(entering->scale(), 0.985);
    EXPECT_TRUE(below->isVisible());
    EXPECT_EQ(below->opacity(), 1.0);
    EXPECT_EQ(below->scale(), 1.0);
    ASSERT_TRUE(settled(rootStack));
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(entering->opacity(), 1.0);
    EXPECT_EQ(entering->scale(), 1.0);

    // Back: the same animation the other way, in 260 ms, with the uncovered page still.
    clock.restart();
    router->pop();
    ASSERT_TRUE(busy(rootStack));
    // The popped page is looked at only while the stack is busy, since it may be destroyed once
    // the transition ends. After that the test reads the uncovered page alone.
    QTest::qWait(60);
    EXPECT_LT(entering->opacity(), 1.0);
    EXPECT_EQ(below->opacity(), 1.0);
    EXPECT_EQ(below->scale(), 1.0);
    ASSERT_TRUE(settled(rootStack));
    EXPECT_GE(clock.elapsed(), 240);
    EXPECT_EQ(top(rootStack), below);
}

} // namespace
