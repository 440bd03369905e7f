// The delete-account page: the password, the ticked box and the dialog that all come before
// anything is sent, the wrong-password answer, and the library after a deletion.

#include "account_page_fixture.h"
#include "core/widgets/toast_service.h"
#include "features/account/delete_account_model.h"
#include "support/ui/toast_recorder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Checks the gates in front of an account deletion and what the page does with the service's
// answer. open() pushes the route and then clears the router's log, so calls() starts out empty.
// signIn() creates the account through a mailed code and needs the service started first. Dialog
// answers are given to prompts before runSubmitDelete() is awaited, because the dialog is asked
// for within that call.
class DeleteAccountPage : public AccountPageTest
{
protected:
    DeleteAccountModel *open()
    {
        router->push(u"/account/delete"_s);
        router->clear();
        return make<DeleteAccountModel>();
    }
    void signIn(const QString &email, const QString &password)
    {
        syncWait(account().startEmailVerification(email));
        syncWait(account().signUp(mailedCode(email), email, password));
    }
};

TEST_F(DeleteAccountPage, NothingIsSentWithoutPasswordBoxAndConfirmation)
{
    auto *page = open();
    QSignalSpy enabling(page, &DeleteAccountModel::canSubmitChanged);
    // The first submit has neither password nor tick, the second only the password. Both must stop
    // before the dialog.
    syncWait(page->runSubmitDelete());
    page->setPassword(u"password"_s);
    EXPECT_FALSE(page->canSubmit());
    syncWait(page->runSubmitDelete());
    EXPECT_TRUE(prompts->confirms().isEmpty());

    page->toggleUnderstood();
    page->setPassword(QString());
    EXPECT_FALSE(page->canSubmit());
    // One character, even a blank, is enough to enable the button at once.
    page->setPassword(u" "_s);
    EXPECT_TRUE(page->canSubmit());
    // canSubmit turns true with the tick, false with the emptied password and true again with the
    // blank, which makes three changes. The lower bound leaves room for a signal sent without a
    // change.
    EXPECT_GE(enabling.count(), 3);

    // Declined and dismissed dialogs change nothing.
    prompts->answerConfirm(false);
    syncWait(page->runSubmitDelete());
    // An empty optional is a dialog closed without a choice, and it has to count as a no just like
    // false.
    prompts->answerConfirm(std::nullopt);
    syncWait(page->runSubmitDelete());
    // Two dialogs exactly, one for each submit with the gates open. The ASSERT also guards
    // constFirst(), which must not be called on an empty list.
    ASSERT_EQ(prompts->confirms().size(), 2);
    const ConfirmPrompt &asked = prompts->confirms().constFirst();
    EXPECT_EQ(asked.title, u"Delete your account?"_s);
    EXPECT_EQ(asked.message,
              u"Your account and everything synced to it will be permanently deleted. This cannot be undone."_s);
    EXPECT_EQ(asked.confirmLabel, u"Delete forever"_s);
    EXPECT_TRUE(asked.destructive);
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(page->errorText(), QString());
    EXPECT_TRUE(raw().requests().isEmpty());
    EXPECT_TRUE(router->calls().isEmpty());
}

TEST_F(DeleteAccountPage, AWrongPasswordDeletesNothingAndTheRightOneEndsOnTheLibrary)
{
    startService();
    signIn(u"gone@example.com"_s, u"the password"_s);
    auto *page = open();
    page->toggleUnderstood();
    page->setPassword(u"not the password"_s);
    prompts->answerConfirm(true);
    syncWait(page->runSubmitDelete());
    EXPECT_EQ(page->errorText(), u"That password is incorrect. Nothing was deleted."_s);
    EXPECT_EQ(state(), AccountState::signedInState(u"gone@example.com"_s));
    // The tick survives the wrong password, so the second attempt changes only the password.
    // Another toggle would clear the box.
    EXPECT_TRUE(page->understood());
    EXPECT_TRUE(router->calls().isEmpty());

    page->setPassword(u"the password"_s);
    prompts->answerConfirm(true);
    syncWait(page->runSubmitDelete());
    EXPECT_EQ(state(), AccountState::signedOutState());
    EXPECT_EQ(router->calls(), QStringList{u"go /"_s});
    // Going to the library drops the delete page too, so no way back leads to it.
    EXPECT_EQ(router->entries().size(), 1);
    EXPECT_EQ(toasts.messages(), QStringList{u"Your account has been deleted."_s});
}

TEST_F(DeleteAccountPage, WithoutAConnectionTheNetworkMessageShows)
{
    startService();
    signIn(u"offline@example.com"_s, u"the password"_s);
    auto *page = open();
    page->toggleUnderstood();
    page->setPassword(u"the password"_s);
    // Stopped only now, since the sign-up above needs the service.
    ASSERT_EQ(service().stop(), 0);
    prompts->answerConfirm(true);
    syncWait(page->runSubmitDelete());
    EXPECT_EQ(page->errorText(), u"Network error. Check your connection."_s);
    // A deletion that never reached the service must not sign the user out.
    EXPECT_TRUE(state().isSignedIn());
}

} // namespace
