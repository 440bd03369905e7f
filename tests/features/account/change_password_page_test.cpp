// The change-password page: its two checks, the change itself, and how it closes as a route and
// inside the settings pane.

#include "account_page_fixture.h"
#include "core/widgets/toast_service.h"
#include "features/account/change_password_model.h"
#include "router/pane_state.h"
#include "support/ui/toast_recorder.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the change-password model first with input that is refused before any request, then against
// a started service. open() places the page as a route or on top of the settings pane and clears
// the router's log, so calls() later holds only what the page itself did. signIn() creates the
// account to be changed and has to follow startService(), since it waits for a mailed code. The
// tests then fill both fields, wait for runSubmit() and read the error, the toasts or the
// navigation.
class ChangePasswordPage : public AccountPageTest
{
protected:
    ChangePasswordModel *open(bool inPane)
    {
        if (inPane) {
            // The account page goes in first, so that closing the page under test leaves something
            // in the pane to return to.
            container().notifier(settingsPaneProvider).open(SettingsPane::account);
            container().notifier(settingsPaneProvider).push(SettingsPane::changePassword);
        } else {
            router->push(u"/account/change-password"_s);
        }
        router->clear();
        auto *page = make<ChangePasswordModel>();
        page->setInPane(inPane);
        return page;
    }
    void signIn(const QString &email, const QString &password)
    {
        syncWait(account().startEmailVerification(email));
        syncWait(account().signUp(mailedCode(email), email, password));
    }
};

TEST_F(ChangePasswordPage, TheNewPasswordIsCheckedBeforeAnythingIsSent)
{
    struct Case {
        QString password;
        QString confirmation;
        QString expected;
    };
    // seven77 has 7 characters and matches its confirmation, so only the length check can answer.
    // password has exactly 8 and passes it, which leaves the mismatch. The last row differs by one
    // trailing blank, so the comparison must not trim.
    const QList<Case> cases{
        {u"seven77"_s, u"seven77"_s, u"Choose a password of 8+ characters."_s},
        {u"password"_s, u"passwort"_s, u"The passwords don\u2019t match."_s},
        {u"password"_s, u"password "_s, u"The passwords don\u2019t match."_s},
    };
    auto *page = open(false);
    for (const Case &c : cases) {
        page->setNewPassword(c.password);
        page->setConfirmation(c.confirmation);
        syncWait(page->runSubmit());
        EXPECT_EQ(page->errorText(), c.expected) << c.confirmation.toStdString();
    }
    EXPECT_TRUE(raw().requests().isEmpty());

    // Signed out, valid input fails with the generic message.
    page->setConfirmation(u"password"_s);
    // The new password is still the one from the last row, so correcting the confirmation alone
    // makes the pair match.
    syncWait(page->runSubmit());
    EXPECT_EQ(page->errorText(), u"Something went wrong. Please try again."_s);
    EXPECT_TRUE(router->calls().isEmpty());
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(ChangePasswordPage, AsARouteSuccessPopsTheRouteWithAToast)
{
    startService();
    signIn(u"change@example.com"_s, u"old password"_s);
    auto *page = open(false);
    page->setNewPassword(u"new password"_s);
    page->setConfirmation(u"new password"_s);
    syncWait(page->runSubmit());
    EXPECT_EQ(page->errorText(), QString());
    EXPECT_EQ(toasts.messages(), QStringList{u"Password changed."_s});
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});

    // Signing in from a second device checks the change at the service and not just in this
    // device's state. It needs no expectation: syncWait passes exceptions on, and one thrown here
    // fails the test.
    AccountDevice &other = device();
    other.hydrate();
    syncWait(other.account().signIn(u"change@example.com"_s, u"new password"_s));
}

TEST_F(ChangePasswordPage, InThePaneSuccessClosesThePanesTopPageAndLeavesTheRoute)
{
    startService();
    signIn(u"pane@example.com"_s, u"old password"_s);
    auto *page = open(true);
    page->setNewPassword(u"new password"_s);
    page->setConfirmation(u"new password"_s);
    syncWait(page->runSubmit());
    EXPECT_EQ(toasts.messages(), QStringList{u"Password changed."_s});
    // Of the two pages in the pane only the top one is gone, and the router was not asked to pop.
    EXPECT_EQ(container().read(settingsPaneProvider), QList<SettingsPane>{SettingsPane::account});
    EXPECT_TRUE(router->calls().isEmpty());

    // The back button closes the same way.
    auto *again = open(true);
    again->back();
    EXPECT_EQ(container().read(settingsPaneProvider), QList<SettingsPane>{SettingsPane::account});
}

TEST_F(ChangePasswordPage, WithoutAConnectionTheNetworkMessageShows)
{
    startService();
    signIn(u"offline@example.com"_s, u"old password"_s);
    auto *page = open(false);
    // The service stops after the sign-up, which needs it, so the lost connection is met by a page
    // that is signed in.
    ASSERT_EQ(service().stop(), 0);
    page->setNewPassword(u"new password"_s);
    page->setConfirmation(u"new password"_s);
    syncWait(page->runSubmit());
    EXPECT_EQ(page->errorText(), u"Network error. Check your connection."_s);
    // The typed password stays after the failure, ready for another try.
    EXPECT_EQ(page->newPassword(), u"new password"_s);
    EXPECT_TRUE(toasts.messages().isEmpty());
}

} // namespace
