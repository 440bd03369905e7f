// The settings kit: the page's back action in the settings pane and as a route, and the rows
// with and without their optional parts, on screen.

#include "features/settings/settings_page_model.h"
#include "router/pane_state.h"
#include "router/router.h"

#include "support/fixtures.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"

#include <QColor>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

using Panes = QList<SettingsPane>;

// Each test calls load() first, which builds the harness that the other helpers read from. Only
// the router is replaced, by one that records its calls, so a test can tell a pane change from a
// navigation.
class SettingsKit : public ::testing::Test
{
protected:
    /// The kit's stage page in a window of `size`, in the pane or as a route.
    bool load(bool inPane, QSize size = QSize(720, 900))
    {
        // Destroys the old harness before the new one is built. Without this, make_unique would
        // create the second while the first still existed. Item pointers from an earlier load()
        // are invalid after this.
        ui.reset();
        ui = std::make_unique<QmlHarness>(
            std::vector<Override>{routerProvider.overrideWithValue(std::shared_ptr<Router>(router))}, size);
        const bool loaded = ui->loadFile(QUrl::fromLocalFile(fixturePath(u"ui/SettingsKitStage.qml"_s)),
                                         {{u"inPane"_s, inPane}});
        // An ASSERT can't be used in a function that returns a value, so the failure is recorded
        // here and the result is returned for the caller to assert on.
        EXPECT_TRUE(loaded) << ui->errors().toStdString();
        ui->settle();
        return loaded;
    }
    /// The child named `name` of the item named `owner`.
    QQuickItem *part(const QString &owner, const QString &name) const
    {
        // Rows share the names of their inner parts, so a part is searched for inside its owner. A
        // missing owner or a missing part gives null.
        QQuickItem *item = ui->find(owner);
        return item ? item->findChild<QQuickItem *>(name) : nullptr;
    }
    static QColor colorOf(QQuickItem *text) { return QQmlProperty::read(text, u"color"_s).value<QColor>(); }
    /// A colour role of the theme the page uses ("accent").
    QColor role(const QString &name) const
    {
        // Evaluated in the root item's own QML context, so the theme's name resolves as it does
        // for the page. For "accent" the expression is "OrvaneTheme.colors.accent"; a role that
        // doesn't resolve gives an invalid colour.
        QQmlExpression expression(qmlContext(ui->root()), ui->root(), u"OrvaneTheme.colors."_s + name);
        return expression.evaluate().value<QColor>();
    }

    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/settings"_s);
    std::unique_ptr<QmlHarness> ui;
};

// Clicks back three times on a stack of two: general and trash, then general, then empty, then
// still empty. The router must record nothing at any step.
TEST_F(SettingsKit, BackInThePanePopsOnlyThePane)
{
    ASSERT_TRUE(load(/*inPane=*/true));
    ProviderContainer &container = ui->container();
    container.notifier(settingsPaneProvider).open(SettingsPane::general);
    container.notifier(settingsPaneProvider).push(SettingsPane::trash);

    ASSERT_TRUE(ui->click(u"settingsBack"_s));
    EXPECT_EQ(container.read(settingsPaneProvider), Panes{SettingsPane::general});
    ASSERT_TRUE(ui->click(u"settingsBack"_s));
    EXPECT_EQ(container.read(settingsPaneProvider), Panes{}) << "the last pane leaves the placeholder";
    ASSERT_TRUE(ui->click(u"settingsBack"_s));
    EXPECT_EQ(container.read(settingsPaneProvider), Panes{}) << "an empty stack stays empty";
    EXPECT_TRUE(router->calls().isEmpty()) << "the route stays";
}

TEST_F(SettingsKit, BackOnARoutePopsOrGoesHome)
{
    ASSERT_TRUE(load(/*inPane=*/false));
    // Gives the router something to pop. The clear() that follows drops the recorded calls but
    // keeps the history, so the first back is recorded as a pop.
    router->push(u"/settings/general"_s);
    router->clear();
    // Leaves a pane open so that a route page wrongly popping the pane would show at the end.
    ui->container().notifier(settingsPaneProvider).open(SettingsPane::capture);

    ASSERT_TRUE(ui->click(u"settingsBack"_s));
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
    router->clear();
    // The first click used up the pushed entry, so the same button now has to go home instead.
    ASSERT_TRUE(ui->click(u"settingsBack"_s));
    EXPECT_EQ(router->calls(), QStringList{u"go /"_s}) << "a page reached with go has nothing to pop";
    EXPECT_EQ(ui->container().read(settingsPaneProvider), Panes{SettingsPane::capture}) << "the pane is left alone";
}

TEST_F(SettingsKit, RowsShowTheirOptionalPartsOnlyWhenGiven)
{
    ASSERT_TRUE(load(/*inPane=*/false));
    // Keeps the colour checks below meaningful: if the two roles were equal, or both failed to
    // resolve, a row using the wrong one would still pass.
    ASSERT_NE(role(u"accent"_s), role(u"ink"_s));
    EXPECT_EQ(colorOf(part(u"kitCallToAction"_s, u"settingsRowTitle"_s)), role(u"accent"_s)) << "no colour: the accent";
    EXPECT_EQ(colorOf(part(u"kitNavigation"_s, u"settingsRowTitle"_s)), role(u"ink"_s));
    // The trailing part is in the row even when nothing was given for it, and is only hidden. The
    // checks on optional parts therefore look at visibility.
    EXPECT_FALSE(part(u"kitCallToAction"_s, u"settingsRowTrailing"_s)->isVisible());
    ASSERT_NE(part(u"kitNavigation"_s, u"kitTrailingPip"_s), nullptr);
    EXPECT_TRUE(part(u"kitNavigation"_s, u"kitTrailingPip"_s)->isVisible());
    EXPECT_TRUE(part(u"kitNavigation"_s, u"settingsRowSubtitle"_s)->isVisible())
        << "the trailing view never replaces the subtitle";

    EXPECT_TRUE(part(u"kitChosen"_s, u"settingsRowSelectedMark"_s)->isVisible());
    EXPECT_FALSE(part(u"kitChosen"_s, u"settingsRowSubtitle"_s)->isVisible()) << "no subtitle: the title alone";
    EXPECT_FALSE(part(u"kitNotChosen"_s, u"settingsRowSelectedMark"_s)->isVisible());
    EXPECT_TRUE(part(u"kitNotChosen"_s, u"settingsRowSubtitle"_s)->isVisible());

    // Every row's texts start 24 pixels in, under the section label's.
    for (const QString &name : {u"kitCallToAction"_s, u"kitChosen"_s, u"kitInfo"_s, u"kitTile"_s}) {
        // Tries the row title, then the tile title, then the item's first child, because not each
        // kind of row names its text the same way. value(0) gives null for an item without
        // children, so the assertion reports it.
        QQuickItem *title = part(name, u"settingsRowTitle"_s);
        if (!title)
            title = part(name, u"settingsTileTitle"_s);
        if (!title)
            title = ui->find(name)->childItems().value(0);
        ASSERT_NE(title, nullptr) << name.toStdString();
        // Mapped into the row's own coordinates, so padding on items nested in between counts
        // towards the 24.
        EXPECT_EQ(title->mapToItem(ui->find(name), QPointF()).x(), 24) << name.toStdString();
    }
    EXPECT_EQ(QQmlProperty::read(ui->find(u"kitSection"_s), u"leftPadding"_s).toReal(), 24);

    // Each row takes the room its texts need, below the one before it.
    const QStringList order{u"kitSection"_s, u"kitCallToAction"_s, u"kitNavigation"_s, u"kitChosen"_s,
                            u"kitNotChosen"_s, u"kitInfo"_s, u"kitTile"_s};
    // Starts at 1 because each row is compared with the one before it; the section label is only
    // ever the row above.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QQuickItem *above = ui->find(order.at(i - 1));
        QQuickItem *row = ui->find(order.at(i));
        QQuickItem *title = part(order.at(i), u"settingsRowTitle"_s);
        if (title) {
            // A row must leave at least 28 pixels beyond its title: a title 20 high needs a row of
            // 48 or more. Items without a row title skip this check.
            EXPECT_GE(row->height(), title->height() + 28) << order.at(i).toStdString();
        }
        // A gap between rows is allowed, an overlap is not.
        EXPECT_GE(row->y(), above->y() + above->height()) << order.at(i).toStdString();
        // Catches a row that has collapsed, which the overlap check alone would let through: under
        // a neighbour 80 high, a row must be taller than 20.
        EXPECT_GT(row->height(), above->height() / 4) << order.at(i).toStdString();
    }
}

TEST_F(SettingsKit, ThePageIsAtMost800WideAtTheTopLeft)
{
    // The window is wider than the limit, so the column stops at 800. Centred it would start at
    // 240, so an x of 0 shows that it stays at the left edge.
    ASSERT_TRUE(load(/*inPane=*/false, QSize(1280, 800)));
    QQuickItem *column = ui->find(u"settingsColumn"_s);
    EXPECT_EQ(column->width(), 800);
    EXPECT_EQ(column->mapToScene(QPointF()).x(), 0);
    EXPECT_EQ(ui->find(u"kitTile"_s)->width(), 800);
    EXPECT_TRUE(ui->find(u"grainOverlay"_s)->isVisible());

    // This rebuilds the harness, so the column is looked up again below and the earlier pointer
    // must not be used. At 500 the window is under the limit and the column fills it.
    ASSERT_TRUE(load(/*inPane=*/true, QSize(500, 800)));
    EXPECT_EQ(ui->find(u"settingsColumn"_s)->width(), 500);
    EXPECT_FALSE(ui->find(u"grainOverlay"_s)->isVisible()) << "the pane supplies the surface";
}

} // namespace
} // namespace orvane::test
