// The recovery-key page: the flows and where Continue leads, the acknowledgement that gates it,
// copying the key and saving the kit.

#include "account_page_fixture.h"
#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/crypto/recovery_key.h"
#include "features/account/recovery_key_screen_model.h"
#include "platform/time/clock.h"
#include "platform/time/local_time.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Covers what the page does with a recovery key handed to it: copying it, writing the kit file and
// leaving. open() sets the fixed key and the flow's name on the model and does not touch the
// router, so the tests that check an exit push their route first. File dialogs are answered on
// prompts ahead of runSaveKit(), which asks within the call. Only the last test starts a service,
// because there the kit must name a signed-in account.
class RecoveryKeyScreen : public AccountPageTest
{
protected:
    RecoveryKeyScreenModel *open(const QString &flow)
    {
        auto *page = make<RecoveryKeyScreenModel>();
        page->setKeyText(key);
        page->setFlowName(flow);
        return page;
    }

    // A fixed key of 32 bytes, the length a decoded recovery key has, so the tests can compare
    // against a known text.
    const QString key = encodeRecoveryKey(QByteArray(32, '\x07'));
};

TEST_F(RecoveryKeyScreen, ContinueWaitsForTheAcknowledgementAlone)
{
    prompts->answerFile(path(u"kit.txt"_s));
    auto *page = open(u"signup"_s);
    EXPECT_FALSE(page->canContinue());
    // Copying and saving both succeed first; the gate staying shut shows that neither counts as
    // the acknowledgement.
    page->copyKey();
    syncWait(page->runSaveKit());
    EXPECT_TRUE(page->copied());
    EXPECT_TRUE(page->saved());
    EXPECT_FALSE(page->canContinue());
    // Called although the gate is shut: proceed() has to check it itself and not rely on a
    // disabled button.
    page->proceed();
    EXPECT_TRUE(router->calls().isEmpty());

    page->toggleAcknowledged();
    EXPECT_TRUE(page->canContinue());
    page->toggleAcknowledged();
    EXPECT_FALSE(page->canContinue());
}

TEST_F(RecoveryKeyScreen, EachFlowHasItsIntroductionAndItsWayOut)
{
    struct Case {
        QString flow;
        RecoveryKeyFlow expected;
        QString exit;
    };
    // Only regenerate returns to the page below; the others end on the library. An unknown name
    // and an empty one both fall back to signup.
    const QList<Case> cases{
        {u"signup"_s, RecoveryKeyFlow::signup, u"go /"_s},
        {u"reset"_s, RecoveryKeyFlow::reset, u"go /"_s},
        {u"regenerate"_s, RecoveryKeyFlow::regenerate, u"pop"_s},
        {u"bogus"_s, RecoveryKeyFlow::signup, u"go /"_s},
        {QString(), RecoveryKeyFlow::signup, u"go /"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flow.toStdString());
        router->push(u"/account/recovery-key?flow="_s + c.flow, key);
        // Takes the push just made out of the log, so the comparison below sees the exit alone.
        router->clear();
        auto *page = open(c.flow);
        EXPECT_EQ(page->flow(), c.expected);
        // Comparing two booleans checks both directions: the sentence must be there for regenerate
        // and must be absent in the other four rows.
        EXPECT_EQ(page->intro().startsWith(u"This new key replaces your old one, which has stopped working."_s),
                  c.expected == RecoveryKeyFlow::regenerate);
        EXPECT_TRUE(page->intro().endsWith(u"this key is the only way to recover your encrypted notes. We can\u2019t "
                                           "show it again."_s));
        page->toggleAcknowledged();
        page->proceed();
        EXPECT_EQ(router->calls(), QStringList{c.exit});
        closePage(page);
    }
}

TEST_F(RecoveryKeyScreen, AfterSignUpContinueLeavesOnlyTheLibrary)
{
    router->push(u"/account?create=true"_s);
    // The key page takes the form's place, as it does after a registration, so the form is gone
    // before Continue is pressed.
    router->replace(u"/account/recovery-key"_s, key);
    auto *page = open(u"signup"_s);
    page->toggleAcknowledged();
    page->proceed();
    EXPECT_EQ(router->location(), u"/"_s);
    // With one entry and nothing to pop, going back cannot bring up the key page again.
    EXPECT_EQ(router->entries().size(), 1);
    EXPECT_FALSE(router->canPop());
}

TEST_F(RecoveryKeyScreen, CopyPutsTheWholeKeyOnTheClipboard)
{
    auto *page = open(u"signup"_s);
    page->copyKey();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), key);
    EXPECT_EQ(page->copied(), true);
    // It copies again when asked again.
    QGuiApplication::clipboard()->setText(u"something else"_s);
    // The clipboard was overwritten first, since with the key still on it a copy that did nothing
    // would pass as well.
    page->copyKey();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), key);
}

TEST_F(RecoveryKeyScreen, TheKitIsSavedWhereTheUserChoseAndACancelChangesNothing)
{
    auto *page = open(u"regenerate"_s);
    // The cancel comes before any save, while saved() is still false, so a wrong change to true
    // would show.
    prompts->answerFile(std::nullopt);
    syncWait(page->runSaveKit());
    EXPECT_FALSE(page->saved());
    ASSERT_EQ(prompts->fileDialogs().size(), 1);
    EXPECT_EQ(prompts->fileDialogs().constFirst().kind, FileDialogKind::saveFile);
    EXPECT_EQ(prompts->fileDialogs().constFirst().suggestedName, u"orvane-recovery-kit.txt"_s);

    const QString kit = path(u"kit.txt"_s);
    prompts->answerFile(kit);
    syncWait(page->runSaveKit());
    EXPECT_TRUE(page->saved());
    QFile file(kit);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QString today = localDateTime(Clock::current().nowMicros()).date().toString(u"yyyy-MM-dd"_s);
    // Nobody is signed in here, so the account line stays in the kit and ends after its blanks.
    EXPECT_TRUE(text.contains(u"\nAccount:  \n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\nCreated:  "_s + today + u"\n"_s));
    EXPECT_TRUE(text.contains(u"\n  "_s + key + u"\n"_s));

    // A write that fails is not swallowed, and the action keeps its label.
    auto *other = open(u"regenerate"_s);
    // The folder does not exist, so the file cannot be created. The check needs a new page because
    // the first one is already marked as saved.
    prompts->answerFile(path(u"missing/folder/kit.txt"_s));
    EXPECT_THROW(syncWait(other->runSaveKit()), CryptoFileException);
    EXPECT_FALSE(other->saved());
}

} // namespace

namespace {

// signUp() returns the text of the new key, which goes to the page as it is. The flow is left
// unset because no exit is checked.
TEST_F(RecoveryKeyScreen, TheKitNamesTheSignedInAccount)
{
    startService();
    syncWait(account().startEmailVerification(u"kit@example.com"_s));
    const QString newKey = syncWait(account().signUp(mailedCode(u"kit@example.com"_s), u"kit@example.com"_s,
                                                     u"a password"_s));
    auto *page = make<RecoveryKeyScreenModel>();
    page->setKeyText(newKey);
    const QString kit = path(u"kit.txt"_s);
    prompts->answerFile(kit);
    syncWait(page->runSaveKit());
    QFile file(kit);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Matched from line break to line break, so extra text after the address would fail too.
    EXPECT_TRUE(text.contains(u"\nAccount:  kit@example.com\n"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"\n  "_s + newKey + u"\n"_s));
}

} // namespace
