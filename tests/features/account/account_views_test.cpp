// The account pages on their routes: each view loads, binds to its model and shows the route's
// arguments (the create flag, the key and its flow).

#include "router/router.h"
#include "support/sync_wait.h"
#include "support/ui/qml_harness.h"

#include <QQmlProperty>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Pushes each account location on a loaded scene and checks that the right screen appears with the
// heading its arguments call for. Items inside a screen are found by object name and read through
// textOf, which looks up the text property by name. It gives an empty string for a null item, so a
// missing heading fails the comparison instead of crashing the test.
QString textOf(QQuickItem *item)
{
    return item ? QQmlProperty::read(item, u"text"_s).toString() : QString();
}

TEST(AccountFormViews, EveryPageShowsOnItsRoute)
{
    struct Case {
        QString location;
        QVariant payload;
        QString screen;
        QString heading;
    };
    const QString key = u"AAAA.BBBB.CCCC"_s;
    const QList<Case> cases{
        {u"/account"_s, {}, u"signInScreen"_s, u"Welcome back"_s},
        {u"/account?create=true"_s, {}, u"signInScreen"_s, u"Create your account"_s},
        {u"/account/recover"_s, {}, u"recoverScreen"_s, u"Reset your password"_s},
        {u"/account/reset"_s, {}, u"resetAccountScreen"_s, u"Start over"_s},
        {u"/account/change-password"_s, {}, u"changePasswordScreen"_s, u"Choose a new password"_s},
        {u"/account/delete"_s, {}, u"deleteAccountScreen"_s, u"Delete your account"_s},
        {u"/account/recovery-key?flow=regenerate"_s, key, u"recoveryKeyScreen"_s, u"Save your recovery key"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        // A fresh harness for each row, so no page left by one location can be found while
        // checking the next.
        QmlHarness ui;
        ASSERT_TRUE(ui.loadRoute(u"/"_s)) << ui.errors().toStdString();
        ui.container().read(routerProvider)->push(c.location, c.payload);
        ASSERT_TRUE(waitUntil([&] { return ui.find(c.screen) != nullptr; }));
        ui.settle();
        QQuickItem *screen = ui.find(c.screen);
        EXPECT_EQ(textOf(screen->findChild<QQuickItem *>(u"accountHeading"_s)), c.heading);
        // Only the recovery-key row has a payload. The others hold a default QVariant, which is
        // invalid, and skip these checks.
        if (c.payload.isValid()) {
            EXPECT_EQ(textOf(screen->findChild<QQuickItem *>(u"recoveryKeyText"_s)), key);
            EXPECT_TRUE(textOf(screen->findChild<QQuickItem *>(u"accountIntro"_s)).startsWith(u"This new key"_s));
        }
    }
}

} // namespace
