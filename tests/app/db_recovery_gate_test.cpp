// The database-recovery prompt over a real library this installation cannot unlock, and the page
// of a store that failed to open.

#include "app/boot_splash_controller.h"
#include "app/db_recovery_gate_model.h"
#include "core/app/db_recovery_prompt_controller.h"
#include "core/app/preferences_provider.h"
#include "core/app/secure_store_provider.h"
#include "core/data/key_manager.h"
#include "core/data/note_repository_provider.h"
#include "core/data/store_open/store_fixture.h"
#include "core/data/store_providers.h"
#include "frame_support.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/in_memory_secure_store.h"
#include "platform/secure/secure_store_exception.h"
#include "support/ui/qml_harness.h"
#include "support/ui/test_clock.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// The SHA-256 of a file's whole content, for comparing it before and after an action. A file that
// cannot be opened gives an empty array, which differs from every real digest, so a library that
// vanished after the first call shows up as a change.
QByteArray digestOf(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(in.readAll(), QCryptographicHash::Sha256);
}

// Runs the app over a library on disk that is encrypted with kForeignKey, while open() hands the
// app kOwnKey, so the real loader has to ask the user. A test calls open() first, then clicks an
// answer and looks at the files, the store's state and the recorded exit codes.
class DbRecoveryGate : public StoreDirTest
{
protected:
    void SetUp() override
    {
        StoreDirTest::SetUp();
        makeCrashedSet(dbFile(), kForeignKey, u"notes of the other copy"_s);
        // Stands in for the real exit, which would end the test process, and keeps the code it was
        // given.
        DbRecoveryGateModel::exitApp = [this](int code) { exitCodes << code; };
    }
    void TearDown() override
    {
        // The hook captures this fixture; left in place, it would write into a destroyed object
        // during a later test.
        DbRecoveryGateModel::exitApp = nullptr;
        // The view and its container go before the base class tears down, so the app no longer
        // uses the library's files by then.
        ui.reset();
        StoreDirTest::TearDown();
    }

    /// The app's root view over the library, with this installation's own key.
    void open()
    {
        auto secure = std::make_shared<InMemorySecureStore>(
            QHash<QString, QString>{{KeyManager::keyEntry(), kOwnKey}, {nodeIdEntry(), kNode}});
        std::vector<Override> overrides;
        overrides.push_back(secureStoreProvider.overrideWithValue(secure));
        // The real loader instead of storeOpeningAfter, since these tests are about what happens
        // to the files.
        overrides.push_back(noteRepositoryProvider.overrideWith(&orvane::detail::loadNoteRepository));
        ui = std::make_unique<QmlHarness>(std::move(overrides), QSize(1000, 700));
        ASSERT_TRUE(ui->loadRoute(u"/"_s)) << ui->errors().toStdString();
        // The loader raises the prompt only after it has looked at the library, which takes real
        // time that the test clock does not control.
        ASSERT_TRUE(waitUntil([&] { return ui->container().read(dbRecoveryPromptProvider); }));
        // The store waits for the answer, so the splash lifts at 2500 ms and uncovers the prompt.
        clock.advance(BootSplashController::kMaximum + BootSplashController::kFade);
        ui->settle();
    }

    // An item's isVisible() also takes its ancestors into account, so a prompt inside a hidden
    // gate counts as not showing, as does one that does not exist.
    bool promptShowing() const
    {
        QQuickItem *prompt = ui->find(u"dbRecoveryPrompt"_s);
        return prompt && prompt->isVisible();
    }

    TestClock clock;
    std::unique_ptr<QmlHarness> ui;
    QList<int> exitCodes;
};

TEST_F(DbRecoveryGate, ShowsTheExactTextsOverTheRoutes)
{
    open();
    ASSERT_TRUE(promptShowing());
    EXPECT_FALSE(ui->find(u"bootSplash"_s)->isVisible());
    EXPECT_EQ(ui->find(u"dbRecoveryPromptTitle"_s)->property("text").toString(), u"Can't unlock your notes library"_s);
    const QString first = ui->find(u"dbRecoveryPromptParagraph0"_s)->property("text").toString();
    EXPECT_TRUE(first.startsWith(u"Orvane found an existing notes library on this PC, but this copy of Orvane "_s));
    // The paragraphs are checked by the start of the first and the end of the third; the text
    // between is left open.
    EXPECT_TRUE(ui->find(u"dbRecoveryPromptParagraph2"_s)->property("text").toString().endsWith(
        u"if you switch back to the version that created them."_s));
    EXPECT_EQ(ui->find(u"dbRecoveryPromptContinue"_s)->property("text").toString(),
              u"Continue with an empty library"_s);
    EXPECT_EQ(ui->find(u"dbRecoveryPromptClose"_s)->property("text").toString(), u"Close Orvane"_s);
}

TEST_F(DbRecoveryGate, CloseOrvaneExitsWithZeroAndLeavesTheLibraryUnopened)
{
    open();
    // Taken after the prompt has appeared and before the click, so the comparisons below show what
    // closing does.
    const QStringList entries = dataEntries();
    const QByteArray library = digestOf(dbFile());
    ASSERT_TRUE(ui->click(u"dbRecoveryPromptClose"_s));
    EXPECT_EQ(exitCodes, QList<int>{0});
    // Nothing was set aside, created or written, and the store never opened.
    clock.advance(1000ms);
    EXPECT_EQ(dataEntries(), entries);
    EXPECT_FALSE(entries.join(u' ').contains(u"parked"_s)) << entries.join(u' ').toStdString();
    EXPECT_EQ(digestOf(dbFile()), library);
    // Still loading, neither a value nor an error: the loader goes on waiting for an answer that
    // closing does not give.
    EXPECT_TRUE(ui->container().read(noteRepositoryProvider).isLoading());
    // Comes after the comparisons of entries and digest, so opening the library to read it cannot
    // disturb them.
    EXPECT_EQ(readMarker(dbFile(), kForeignKey), u"notes of the other copy"_s);
}

TEST_F(DbRecoveryGate, ContinueHidesThePromptAndTheStoreOpensAnEmptyLibrary)
{
    open();
    ASSERT_TRUE(ui->click(u"dbRecoveryPromptContinue"_s));
    EXPECT_FALSE(promptShowing());
    // Creating the new library is real work on disk, hence the longer limit.
    ASSERT_TRUE(waitUntil([&] { return !ui->container().read(noteRepositoryProvider).isLoading(); }, 30s));
    const auto repository = ui->container().read(noteRepositoryProvider);
    // A failed load is no longer loading either, so this tells success from an error.
    ASSERT_TRUE(repository.hasValue());
    // The old library was set aside under a new name, not deleted, and still opens with its own
    // key.
    EXPECT_EQ(readMarker(dataFile(u"orvane.db.msix-parked"_s), kForeignKey), u"notes of the other copy"_s)
        << dataEntries().join(u' ').toStdString();
    EXPECT_TRUE(exitCodes.isEmpty());
    EXPECT_FALSE(ui->find(u"dbRecoveryGate"_s)->isVisible());
}

TEST(DbRecoveryGateFailure, AStoreThatFailedToOpenShowsItsTextAndCloses)
{
    QList<int> exitCodes;
    DbRecoveryGateModel::exitApp = [&](int code) { exitCodes << code; };
    TestClock clock;
    const auto failure
        = std::make_exception_ptr(SecureStoreException(u"No keyring is available to unlock your notes."_s));
    QmlHarness ui({noteRepositoryProvider.overrideWith(storeOpeningAfter(100ms, failure))}, QSize(1000, 700));
    ASSERT_TRUE(ui.loadRoute(u"/"_s)) << ui.errors().toStdString();
    // The store fails at 100 ms, but the splash stays for its minimum of 450 ms; the other 350 ms
    // cover the fade.
    clock.advance(800ms);
    ui.settle();

    QQuickItem *page = ui.find(u"storeOpenFailure"_s);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(ui.find(u"bootSplash"_s)->isVisible()) << "an error lifts the splash too";
    EXPECT_EQ(ui.find(u"storeOpenFailureParagraph0"_s)->property("text").toString(),
              u"No keyring is available to unlock your notes."_s);
    // The item exists but is hidden: after a failure to open, closing is the one choice offered.
    EXPECT_FALSE(ui.find(u"storeOpenFailureContinue"_s)->isVisible());
    ASSERT_TRUE(ui.click(u"storeOpenFailureClose"_s));
    EXPECT_EQ(exitCodes, QList<int>{0});
    DbRecoveryGateModel::exitApp = nullptr;
}

} // namespace
