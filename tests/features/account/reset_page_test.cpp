// The reset page: the acknowledgement that gates the code, the mailed code, the reset with its
// new recovery key, and the messages of its two steps.

#include "account_page_fixture.h"
#include "core/sync/crypto/recovery_key.h"
#include "features/account/reset_account_model.h"
#include "support/ui/test_clock.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Follows a reset through its two steps, runSendCode() from the form and runSubmitReset() with the
// mailed code, with codeStep() telling which one is showing. open() stacks the reset page over the
// recover page and clears the router's log. A success signs in and replaces the page with the one
// for the new key, while a refusal leaves the page on its step with a message. Whole paths run
// against a started service; prepared answers and TestClock serve the single refusals and the
// countdown.
class ResetPage : public AccountPageTest
{
protected:
    /// The page as the recover page's link opens it.
    ResetAccountModel *open()
    {
        router->push(u"/account/recover"_s);
        router->push(u"/account/reset"_s);
        router->clear();
        return make<ResetAccountModel>();
    }
};

TEST_F(ResetPage, NothingIsSentUntilTheBoxIsTickedAndTheInputHolds)
{
    auto *page = open();
    page->setEmail(u"a@example.com"_s);
    page->setNewPassword(u"long enough"_s);
    // Both fields are valid already, so the unticked box alone blocks sending.
    EXPECT_FALSE(page->canSend());
    syncWait(page->runSendCode());
    // Without the tick the call ends silently, unlike the bad input below, which gets a message.
    EXPECT_EQ(page->errorText(), QString());
    EXPECT_FALSE(page->codeStep());

    page->toggleUnderstood();
    EXPECT_TRUE(page->canSend());
    // Seven characters, one short of the minimum. The box now lets the call through, so the fields
    // are checked.
    page->setNewPassword(u"seven77"_s);
    syncWait(page->runSendCode());
    EXPECT_EQ(page->errorText(), u"Enter your email and a new password of 8+ characters."_s);
    EXPECT_TRUE(raw().requests().isEmpty());

    page->toggleUnderstood();
    EXPECT_FALSE(page->canSend());
}

TEST_F(ResetPage, TheMailedCodeResetsTheAccountAndThePageMakesWayForTheNewKey)
{
    startService();
    const QString oldKey = existingAccount(u"over@example.com"_s, u"forgotten password"_s);
    auto *page = open();
    // The leading blank has to be trimmed: the intro and the signed-in state below show the
    // address without it.
    page->setEmail(u" over@example.com"_s);
    page->setNewPassword(u"fresh start"_s);
    page->toggleUnderstood();
    syncWait(page->runSendCode());
    ASSERT_TRUE(page->codeStep()) << page->errorText().toStdString();
    EXPECT_EQ(page->codeIntro(),
              u"We sent a 6-digit code to over@example.com. Entering it will erase your synced data and reset the "
              "account with your new password."_s);

    // Six letters have the right length and get the message for a refused code; five digits fall
    // short and get the one about the length.
    page->setCode(u"abcdef"_s);
    syncWait(page->runSubmitReset());
    EXPECT_EQ(page->errorText(), u"Incorrect or expired code. Check the email or resend."_s);
    page->setCode(u"12345"_s);
    syncWait(page->runSubmitReset());
    EXPECT_EQ(page->errorText(), u"Enter the 6-digit code from the email."_s);

    const qsizetype pagesBefore = router->entries().size();
    // With the blank the code has seven characters, so it must be trimmed to be accepted.
    page->setCode(mailedCode(u"over@example.com"_s) + u" "_s);
    syncWait(page->runSubmitReset());
    EXPECT_EQ(state(), AccountState::signedInState(u"over@example.com"_s));
    ASSERT_EQ(router->calls(), QStringList{u"replace /account/recovery-key?flow=reset"_s});
    // The key travels in the entry's extra; the location names only the flow.
    const QString newKey = router->log().constFirst().extra.toString();
    EXPECT_EQ(decodeRecoveryKey(newKey).size(), 32);
    EXPECT_NE(newKey, oldKey);
    // A replace swaps the top entry, so the count stays the same and going back does not reach the
    // reset form.
    EXPECT_EQ(router->entries().size(), pagesBefore);
}

TEST_F(ResetPage, A404MeansNoAccountOnlyAtTheResetStep)
{
    startService();
    auto *page = open();
    page->setEmail(u"nobody@example.com"_s);
    page->setNewPassword(u"fresh start"_s);
    page->toggleUnderstood();
    // A code is sent although the address has no account, so the lack of one shows only when the
    // reset is refused.
    syncWait(page->runSendCode());
    ASSERT_TRUE(page->codeStep()) << page->errorText().toStdString();
    page->setCode(mailedCode(u"nobody@example.com"_s));
    syncWait(page->runSubmitReset());
    EXPECT_EQ(page->errorText(), u"No account found for this email."_s);
    EXPECT_TRUE(page->codeStep());
    EXPECT_FALSE(state().isSignedIn());
}

TEST_F(ResetPage, A404WhenSendingTheCodeShowsTheServiceText)
{
    // At this step the same status does not speak of an account, so the service's own text must
    // come through.
    raw().answer("POST", "/orvane/auth/verify/start", refusal(404, "unknown_route"));
    auto *page = open();
    page->setEmail(u"a@example.com"_s);
    page->setNewPassword(u"long enough"_s);
    page->toggleUnderstood();
    syncWait(page->runSendCode());
    EXPECT_EQ(page->errorText(), u"unknown_route"_s);
    EXPECT_FALSE(page->codeStep());
    // The page keeps its fields and its box.
    EXPECT_TRUE(page->understood());
    EXPECT_EQ(page->email(), u"a@example.com"_s);
}

TEST_F(ResetPage, GoingBackAndSendingAgainRestartsTheCountdownAndKeepsTheCode)
{
    // Created before the page, so that the countdown starts on the clock the test moves.
    TestClock clock;
    raw().answer("POST", "/orvane/auth/verify/start", {.body = "{}"});
    auto *page = open();
    page->setEmail(u"a@example.com"_s);
    page->setNewPassword(u"long enough"_s);
    page->toggleUnderstood();
    syncWait(page->runSendCode());
    ASSERT_TRUE(page->codeStep());
    page->setCode(u"123"_s);
    clock.advance(25s);
    // The countdown starts at 60 when the code is sent, so 60 - 25 = 35 seconds remain.
    EXPECT_EQ(page->resendLabel(), u"Resend code (35s)"_s);

    page->leaveCodeStep();
    EXPECT_FALSE(page->codeStep());
    EXPECT_TRUE(page->understood());
    // The form sends again with 35 seconds still to go: the countdown holds back only the resend
    // action, and starts anew at 60.
    syncWait(page->runSendCode());
    EXPECT_TRUE(page->codeStep());
    EXPECT_EQ(page->resendSeconds(), 60);
    // The unfinished code is kept, whereas the sign-in page empties its code field on entering the
    // step.
    EXPECT_EQ(page->code(), u"123"_s);

    clock.advance(60s);
    EXPECT_TRUE(page->canResend());
    raw().answer("POST", "/orvane/auth/verify/start", refusal(404, "gone"));
    syncWait(page->runResendCode());
    EXPECT_EQ(page->errorText(), u"gone"_s);
    // A failed resend costs the full wait as well.
    EXPECT_EQ(page->resendSeconds(), 60);
}

} // namespace
