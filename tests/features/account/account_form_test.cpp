// What the account pages share: the busy flag that turns a second submit and the back button
// inert, the error line's messages for failures no page names, and pages closed during a call.

#include "account_page_fixture.h"
#include "features/account/account_form_model.h"
#include "features/account/change_password_model.h"
#include "features/account/sign_in_model.h"

#include "core/widgets/toast_service.h"
#include "support/ui/toast_recorder.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

class AccountForm : public AccountPageTest
{
};

TEST_F(AccountForm, ASecondSubmitWhileBusyIsIgnoredAndBackIsInert)
{
    raw().answer("POST", "/orvane/auth/login", refusal(401, "invalid_credentials"));
    router->push(u"/account"_s);
    router->clear();
    auto *page = make<SignInModel>();
    page->setEmail(u"a@example.com"_s);
    page->setPassword(u"password"_s);
    QSignalSpy busySpy(page, &AccountFormModel::busyChanged);

    page->submit();
    EXPECT_TRUE(page->busy());
    EXPECT_FALSE(page->canResend());
    page->submit();
    page->back();
    // The eye still works while busy.
    page->toggleShowPassword();
    EXPECT_TRUE(page->showPassword());

    ASSERT_TRUE(waitUntil([&] { return !page->busy(); }));
    EXPECT_EQ(raw().count("POST", "/orvane/auth/login"), 1);
    EXPECT_EQ(busySpy.count(), 2);
    EXPECT_TRUE(router->calls().isEmpty());
    EXPECT_EQ(page->errorText(), u"Incorrect email or password."_s);
    // A failed call leaves the fields as typed.
    EXPECT_EQ(page->email(), u"a@example.com"_s);
    EXPECT_EQ(page->password(), u"password"_s);

    page->back();
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
}

TEST_F(AccountForm, FailuresNoPageNamesGetTheSharedMessages)
{
    struct Case {
        const char *name;
        RawResponse answer;
        bool unreachable;
        QString expected;
    };
    const QList<Case> cases{
        {"an answer that is not JSON", {.status = 200, .body = "<html>"}, false,
         u"Something went wrong. Please try again."_s},
        {"no connection", {}, true, u"Network error. Check your connection."_s},
        {"too many attempts", refusal(429, "rate_limited"), false,
         u"Too many attempts. Wait a minute and try again."_s},
        {"another refusal", refusal(418, "teapot"), false, u"teapot"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server;
        server.answer("POST", "/orvane/auth/login", c.answer);
        ProviderContainer device({accountServiceUrlProvider.overrideWithValue(
                                      c.unreachable ? u"http://127.0.0.1:1/orvane"_s : server.baseUrl()),
                                  secureStoreProvider.overrideWithValue(std::make_shared<InMemorySecureStore>()),
                                  preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
                                  routerProvider.overrideWithValue(std::shared_ptr<Router>(router))});
        syncWait(device.notifier(accountControllerProvider).hydrated());
        SignInModel page;
        page.start(device);
        page.setEmail(u"a@example.com"_s);
        page.setPassword(u"password"_s);
        syncWait(page.runSubmit());
        EXPECT_EQ(page.errorText(), c.expected);
        EXPECT_FALSE(page.busy());
    }
}

TEST_F(AccountForm, APageClosedDuringItsCallIsLeftAloneAndDoesNotNavigate)
{
    startService();
    existingAccount(u"closed@example.com"_s, u"password1"_s);
    router->push(u"/account"_s);
    router->clear();

    // Success after the page went: the device is signed in, and nobody pops anything.
    auto *signingIn = make<SignInModel>();
    signingIn->setEmail(u"closed@example.com"_s);
    signingIn->setPassword(u"password1"_s);
    signingIn->submit();
    closePage(signingIn);
    ASSERT_TRUE(waitUntil([&] { return state().isSignedIn(); }));
    QTest::qWait(800); // past the autofill commit
    EXPECT_TRUE(router->calls().isEmpty());

    // A password change that ends after its page went shows no toast and closes nothing.
    auto *changing = make<ChangePasswordModel>();
    changing->setNewPassword(u"another1"_s);
    changing->setConfirmation(u"another1"_s);
    auto running = changing->runSubmit();
    closePage(changing);
    syncWait(std::move(running));
    EXPECT_TRUE(router->calls().isEmpty());
    EXPECT_TRUE(toasts.messages().isEmpty());

    // A failure after the page went touches nothing (the sanitizer would see the write).
    auto *failing = make<SignInModel>();
    failing->setEmail(u"closed@example.com"_s);
    failing->setPassword(u"wrong password"_s);
    auto refused = failing->runSubmit();
    closePage(failing);
    syncWait(std::move(refused));
    EXPECT_TRUE(router->calls().isEmpty());
}

} // namespace
