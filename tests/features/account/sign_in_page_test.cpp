// The sign-in page: signing in, creating an account through the mailed code, its messages and
// the resend countdown.

#include "account_page_fixture.h"
#include "core/sync/crypto/recovery_key.h"
#include "features/account/sign_in_model.h"
#include "core/sync/sync_api_exceptions.h"
#include "support/ui/test_clock.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Takes the sign-in page through both of its modes, chosen by the create flag. Signing in is one
// step: runSubmit() succeeds and the page pops. Creating an account takes two, as runSubmit() has
// a code mailed and runSubmitCode() registers with it, then replaces the page with the one for the
// recovery key. open() pushes the matching location, clears the router's log and sets the flag on
// the model directly. Whole paths run against a started service, single refusals on prepared
// answers and the countdown on TestClock.
class SignInPage : public AccountPageTest
{
protected:
    /// The page on "/account", over the account settings.
    SignInModel *open(bool create)
    {
        router->push(create ? u"/account?create=true"_s : u"/account"_s);
        router->clear();
        auto *page = make<SignInModel>();
        page->setCreateFlag(create);
        return page;
    }
};

TEST_F(SignInPage, InvalidInputShowsItsMessageAndSendsNothing)
{
    struct Case {
        bool create;
        QString email;
        QString password;
    };
    // Two rows pair a good address with a password of 7 characters, two pair a good password with
    // an address that has no @ or is only blanks. One message serves them all, in both modes.
    const QList<Case> cases{
        {false, u"a@example.com"_s, u"seven77"_s},
        {true, u"a@example.com"_s, u"seven77"_s},
        {false, u"example.com"_s, u"long enough"_s},
        {true, u"   "_s, u"long enough"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email.toStdString() + " / " + c.password.toStdString());
        // A new page for each row. The expected text is the same throughout, so on a shared page
        // an old error could hide a row that shows none.
        auto *page = open(c.create);
        page->setEmail(c.email);
        page->setPassword(c.password);
        syncWait(page->runSubmit());
        EXPECT_EQ(page->errorText(), u"Enter a valid email and a password of 8+ characters."_s);
        // Input refused on the page must leave it idle and on the form, ready for the next try.
        EXPECT_FALSE(page->busy());
        EXPECT_FALSE(page->codeStep());
    }
    EXPECT_TRUE(raw().requests().isEmpty());
}

TEST_F(SignInPage, SignsInWithTheTrimmedAddressAndThePasswordAsTypedThenCloses)
{
    startService();
    // Eight characters, with a blank at either end: accepted and sent with the blanks.
    const QString password = u" abcdef "_s;
    existingAccount(u"blank@example.com"_s, password);

    auto *page = open(false);
    page->setEmail(u"  blank@example.com  "_s);
    // Trimmed, the password has 6 characters instead of 8 and fails the length check. The blanks
    // therefore count, and the page must not strip them as it does with the address.
    page->setPassword(password.trimmed());
    syncWait(page->runSubmit());
    EXPECT_EQ(page->errorText(), u"Enter a valid email and a password of 8+ characters."_s);

    // Long enough to be sent, so this refusal comes from the service and has a different message.
    page->setPassword(u"wrong password"_s);
    syncWait(page->runSubmit());
    EXPECT_EQ(page->errorText(), u"Incorrect email or password."_s);
    EXPECT_FALSE(state().isSignedIn());

    page->setPassword(password);
    syncWait(page->runSubmit());
    EXPECT_EQ(state(), AccountState::signedInState(u"blank@example.com"_s));
    EXPECT_EQ(page->errorText(), QString());
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
    // The pop removes the sign-in page alone and uncovers the settings page it was opened over.
    EXPECT_EQ(router->location(), u"/settings/account"_s);
}

TEST_F(SignInPage, CreatingAnAccountReplacesThePageWithItsRecoveryKey)
{
    startService();
    auto *page = open(true);
    EXPECT_TRUE(page->creating());
    EXPECT_EQ(page->primaryLabel(), u"Create account"_s);
    page->setEmail(u" new@example.com"_s);
    page->setPassword(u"a new password"_s);
    // Filled in ahead of time to show that entering the code step empties the field.
    page->setCode(u"typed earlier"_s);
    syncWait(page->runSubmit());
    ASSERT_TRUE(page->codeStep()) << page->errorText().toStdString();
    EXPECT_EQ(page->code(), QString());
    EXPECT_EQ(page->resendSeconds(), 60);
    EXPECT_EQ(page->codeIntro(),
              u"We sent a 6-digit code to new@example.com. Enter it below to finish creating your account."_s);

    // One character short and one too many: the trimmed code must have exactly 6.
    for (const QString &code : {u"12345"_s, u"1234567"_s}) {
        page->setCode(code);
        syncWait(page->runSubmitCode());
        EXPECT_EQ(page->errorText(), u"Enter the 6-digit code from the email."_s);
    }
    // Six letters go to the service as they are, which refuses them.
    page->setCode(u"abcdef"_s);
    syncWait(page->runSubmitCode());
    EXPECT_EQ(page->errorText(), u"Incorrect or expired code. Check the email or resend."_s);

    const qsizetype pagesBefore = router->entries().size();
    // The blanks bring the text to eight characters, so it has to be trimmed before its length is
    // checked.
    page->setCode(u" "_s + mailedCode(u"new@example.com"_s) + u" "_s);
    syncWait(page->runSubmitCode());
    EXPECT_EQ(state(), AccountState::signedInState(u"new@example.com"_s));
    // An ASSERT, because the key is read from the first log entry below and constFirst() needs a
    // list that is not empty.
    ASSERT_EQ(router->calls(), QStringList{u"replace /account/recovery-key"_s});
    // The key travels as the payload only, never in the location.
    const QString key = router->log().constFirst().extra.toString();
    // Decoding to 32 bytes shows that the payload is a whole key and not just some text.
    EXPECT_EQ(decodeRecoveryKey(key).size(), 32);
    EXPECT_FALSE(router->location().contains(key));
    // Going back from the key does not return to the form.
    EXPECT_EQ(router->entries().size(), pagesBefore);
    for (const RouterEntry &entry : router->entries())
        EXPECT_NE(entry.page.location, u"/account"_s);
}

TEST_F(SignInPage, AnAddressThatHasAnAccountLandsOnSignInWithItsFieldsKept)
{
    startService();
    existingAccount(u"taken@example.com"_s, u"first password"_s);
    auto *page = open(true);
    page->setEmail(u"taken@example.com"_s);
    page->setPassword(u"second password"_s);
    // A taken address does not show at this step. The code is mailed all the same, and the
    // existing account comes to light only at the registration.
    syncWait(page->runSubmit());
    ASSERT_TRUE(page->codeStep()) << page->errorText().toStdString();
    page->setCode(mailedCode(u"taken@example.com"_s));
    syncWait(page->runSubmitCode());

    EXPECT_FALSE(page->codeStep());
    // Leaving the create mode along with the code step puts the user on the sign-in form. Both
    // fields stay, so with the right password another submit is enough.
    EXPECT_FALSE(page->creating());
    EXPECT_EQ(page->errorText(), u"This email already has an account. Sign in below."_s);
    EXPECT_EQ(page->email(), u"taken@example.com"_s);
    EXPECT_EQ(page->password(), u"second password"_s);
    EXPECT_TRUE(router->calls().isEmpty());
}

TEST_F(SignInPage, A401AtTheCodeStepShowsTheServiceText)
{
    raw().answer("POST", "/orvane/auth/verify/start", {.body = "{}"});
    // When signing in, a 401 reads as wrong credentials. At the code step it has no such meaning,
    // so the service's text is shown, as describe() does when it gets no text for a 401.
    raw().answer("POST", "/orvane/auth/register", refusal(401, "code_owner_mismatch"));
    auto *page = open(true);
    page->setEmail(u"a@example.com"_s);
    page->setPassword(u"password"_s);
    syncWait(page->runSubmit());
    ASSERT_TRUE(page->codeStep());
    page->setCode(u"123456"_s);
    syncWait(page->runSubmitCode());
    EXPECT_EQ(page->errorText(), u"code_owner_mismatch"_s);
}

TEST_F(SignInPage, ServiceRefusalsReadAsTheirMessages)
{
    struct Case {
        int status;
        // The message for a 401 where the calling step has one; without a value the service's text
        // is used.
        std::optional<QString> unauthorized;
        QString expected;
    };
    // The unauthorized text matters for a 401 alone: the rows with 0 and 500 pass it and still get
    // another message. Status 0 reads as a lost connection, 429 and 503 have fixed sentences, and
    // 500 falls back to the service's text.
    const QList<Case> cases{
        {401, u"Incorrect email or password."_s, u"Incorrect email or password."_s},
        {401, std::nullopt, u"service text"_s},
        {0, u"Incorrect email or password."_s, u"Network error. Check your connection."_s},
        {429, std::nullopt, u"Too many attempts. Wait a minute and try again."_s},
        {503, std::nullopt, u"Email verification is temporarily unavailable. Try again shortly."_s},
        {500, u"Incorrect email or password."_s, u"service text"_s},
    };
    // describe() is called on the class, so the mapping is tested without a page or a request.
    for (const Case &c : cases)
        EXPECT_EQ(SignInModel::describe(SyncApiException(c.status, u"service text"_s), c.unauthorized), c.expected)
            << c.status;
}

TEST_F(SignInPage, ModeSwitchesKeepTheFieldsAndClearTheError)
{
    auto *page = open(false);
    EXPECT_EQ(page->heading(), u"Welcome back"_s);
    page->setEmail(u"kept@example.com"_s);
    // Five characters, so the submit fails and leaves an error for the switch to clear.
    page->setPassword(u"short"_s);
    syncWait(page->runSubmit());
    ASSERT_FALSE(page->errorText().isEmpty());

    page->switchMode();
    EXPECT_TRUE(page->creating());
    EXPECT_EQ(page->heading(), u"Create your account"_s);
    EXPECT_EQ(page->switchLabel(), u"Already have an account? Sign in"_s);
    EXPECT_EQ(page->errorText(), QString());
    EXPECT_EQ(page->email(), u"kept@example.com"_s);
    EXPECT_EQ(page->password(), u"short"_s);

    page->forgotPassword();
    // This push is the only call in the log, so switching the mode did not navigate.
    EXPECT_EQ(router->calls(), QStringList{u"push /account/recover"_s});
}

TEST_F(SignInPage, ResendWaitsSixtySecondsAlsoAfterAFailedResend)
{
    // The test moves the time with advance(), so the minutes pass without waiting and the labels
    // can be compared exactly.
    TestClock clock;
    raw().answer("POST", "/orvane/auth/verify/start", {.body = "{}"});
    auto *page = open(true);
    page->setEmail(u"count@example.com"_s);
    page->setPassword(u"password"_s);
    syncWait(page->runSubmit());
    ASSERT_TRUE(page->codeStep());
    EXPECT_EQ(page->resendLabel(), u"Resend code (60s)"_s);
    EXPECT_FALSE(page->canResend());

    // 60 - 59 = 1, so one second before the end a resend is still refused.
    clock.advance(59s);
    EXPECT_EQ(page->resendLabel(), u"Resend code (1s)"_s);
    EXPECT_FALSE(page->canResend());
    // "Use a different email" leaves the countdown running.
    page->useDifferentEmail();
    EXPECT_FALSE(page->codeStep());
    // The last second passes while the form is showing. The countdown reaches 0 there too, because
    // it belongs to the page and not to the code step.
    clock.advance(1s);
    EXPECT_EQ(page->resendSeconds(), 0);
    EXPECT_EQ(page->resendLabel(), u"Resend code"_s);
    EXPECT_TRUE(page->canResend());

    // Takes the place of the earlier success for the same path, so the resend is refused.
    raw().answer("POST", "/orvane/auth/verify/start", refusal(503, "verification_unavailable"));
    syncWait(page->runResendCode());
    EXPECT_EQ(page->errorText(), u"Email verification is temporarily unavailable. Try again shortly."_s);
    // The wait starts again at 60 even though no code was sent, which keeps a service in trouble
    // from being asked again at once.
    EXPECT_EQ(page->resendSeconds(), 60);
    EXPECT_FALSE(page->canResend());
    clock.advance(60s);
    EXPECT_TRUE(page->canResend());
    // Two requests in all, the first submit and the failed resend. A countdown that runs out sends
    // nothing by itself.
    EXPECT_EQ(raw().count("POST", "/orvane/auth/verify/start"), 2);
}

} // namespace
