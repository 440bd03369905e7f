// The recover page: a new password with the recovery key, its messages, and the library
// replacing every account page on success.

#include "account_page_fixture.h"
#include "features/account/recover_model.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Tests recovery with a key in three ways: input refused before any request, a whole recovery
// against a started service, and prepared answers for single refusals. open() stacks the recover
// page over the sign-in page, so a success can show that it removes both, and clears the log so
// that calls() lists only the page's own navigation. Tests fill in the address, key and password,
// wait for runSubmit() and read errorText().
class RecoverPage : public AccountPageTest
{
protected:
    /// The page as the sign-in page's link opens it: over the sign-in page.
    RecoverModel *open()
    {
        router->push(u"/account"_s);
        router->push(u"/account/recover"_s);
        router->clear();
        return make<RecoverModel>();
    }
};

TEST_F(RecoverPage, IncompleteOrUnreadableInputSendsNothing)
{
    struct Case {
        QString email;
        QString key;
        QString password;
        QString expected;
    };
    const QString incomplete = u"Enter your email, your recovery key, and a new password of 8+ characters."_s;
    // Each of the first four rows spoils one field: an empty key, a key of blanks and a line
    // break, a password of 7 characters, an address without an @. The last row passes that check
    // and fails on reading the key, which has its own message.
    const QList<Case> cases{
        {u"a@example.com"_s, QString(), u"password"_s, incomplete},
        {u"a@example.com"_s, u" \n "_s, u"password"_s, incomplete},
        {u"a@example.com"_s, u"AAAA.AAAA"_s, u"seven77"_s, incomplete},
        {u"example.com"_s, u"AAAA.AAAA"_s, u"password"_s, incomplete},
        {u"a@example.com"_s, u"not*a*key"_s, u"password"_s, u"That doesn\u2019t look like a valid recovery key."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // Four rows expect the same text, so each gets a new page; on a shared one an old error
        // could pass for a new one.
        auto *page = open();
        page->setEmail(c.email);
        page->setRecoveryKey(c.key);
        page->setNewPassword(c.password);
        syncWait(page->runSubmit());
        EXPECT_EQ(page->errorText(), c.expected);
        EXPECT_FALSE(page->busy());
    }
    EXPECT_TRUE(raw().requests().isEmpty());
    EXPECT_TRUE(router->calls().isEmpty());
}

TEST_F(RecoverPage, ATypedKeyRecoversTheAccountAndOnlyTheLibraryRemains)
{
    startService();
    const QString key = existingAccount(u"lost@example.com"_s, u"forgotten password"_s);
    // A well-formed key of another account, so the failure below is a mismatch and not an
    // unreadable key.
    const QString otherKey = existingAccount(u"other@example.com"_s, u"other password"_s);

    auto *page = open();
    page->setEmail(u"lost@example.com "_s);
    page->setNewPassword(u"new password"_s);
    page->setRecoveryKey(otherKey);
    syncWait(page->runSubmit());
    EXPECT_EQ(page->errorText(), u"That recovery key doesn\u2019t match this account."_s);
    EXPECT_FALSE(state().isSignedIn());
    EXPECT_TRUE(router->calls().isEmpty());

    // Typed in groups with blanks, line breaks and dots, as people copy it by hand.
    QString typed = key;
    // After this the text differs from the key only in blanks and a line break, and it must still
    // recover the same account.
    typed.replace(u'.', u' ');
    typed.insert(20, u"\n"_s);
    page->setRecoveryKey(u"  "_s + typed + u"  "_s);
    syncWait(page->runSubmit());
    EXPECT_EQ(page->errorText(), QString());
    EXPECT_EQ(state(), AccountState::signedInState(u"lost@example.com"_s));
    EXPECT_EQ(router->calls(), QStringList{u"go /"_s});
    // Two account pages were open; a single remaining entry means that neither can be returned to.
    EXPECT_EQ(router->entries().size(), 1);
    EXPECT_EQ(router->location(), u"/"_s);
}

TEST_F(RecoverPage, ServiceRefusalsReadAsTheirMessages)
{
    struct Case {
        RawResponse answer;
        QString expected;
    };
    // The 400 and the 401 have sentences of their own. The 429 has none here and shows the text
    // given to refusal(), unlike SignInModel::describe, which has a message for it.
    const QList<Case> cases{
        {refusal(400, "no_recovery_key"), u"This account has no recovery key on file."_s},
        {refusal(401, "invalid_credentials"), u"That recovery key doesn\u2019t match this account."_s},
        {refusal(429, "rate_limited"), u"rate_limited"_s},
    };
    auto *page = open();
    page->setEmail(u"a@example.com"_s);
    page->setNewPassword(u"password"_s);
    page->setRecoveryKey(u"AAAA.AAAA.AAAA"_s);
    for (const Case &c : cases) {
        raw().answer("POST", "/orvane/auth/recover", c.answer);
        syncWait(page->runSubmit());
        EXPECT_EQ(page->errorText(), c.expected);
    }
    // Three refusals in a row leave the typed key in its field.
    EXPECT_EQ(page->recoveryKey(), u"AAAA.AAAA.AAAA"_s);

    page->lostRecoveryKey();
    EXPECT_EQ(router->calls(), QStringList{u"push /account/reset"_s});
}

TEST_F(RecoverPage, WithoutAConnectionTheNetworkMessageShows)
{
    // A local port where no service is expected to listen, so the connection itself fails.
    useBaseUrl(u"http://127.0.0.1:1/orvane"_s);
    auto *page = open();
    page->setEmail(u"a@example.com"_s);
    page->setNewPassword(u"password"_s);
    page->setRecoveryKey(u"AAAA.AAAA.AAAA"_s);
    syncWait(page->runSubmit());
    EXPECT_EQ(page->errorText(), u"Network error. Check your connection."_s);
}

} // namespace
