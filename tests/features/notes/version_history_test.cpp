// The version history over a real store: the tiles' stamps and previews, restoring a version
// from its panel (embedded in the reading host and as a page) and clearing the history.

#include "features/notes/version_history_model.h"

#include "core/data/note_repository_provider.h"
#include "core/widgets/side_flyout_request.h"
#include "features/notes/providers/note_read_providers.h"
#include "router/pane_state.h"

#include "support/note_store_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace orvane::test {
namespace {

// Builds a version with one paragraph block per entry of `texts`; an empty list gives a version
// without blocks. Only the blocks and the summary are filled in and everything else keeps its
// default, so it suits functions that look at nothing more.
NoteVersion versionOf(const QStringList &texts, const QStringList &summary = {})
{
    NoteVersion version;
    for (const QString &text : texts)
        version.blocks.append(NoteBlock{QString(), NoteBlockType::paragraph, text, 0});
    version.summary = summary;
    return version;
}

TEST(VersionHistoryStamp, TodayYesterdayOrTheDate)
{
    // The clock is handed to stampAt rather than read from the system, so the expected words hold
    // on whatever day the test runs.
    const QDateTime now(QDate(2026, 3, 7), QTime(10, 0));
    struct Case {
        QDateTime created;
        QString expected;
    };
    // The choice goes by calendar date, not by hours elapsed: 6 March 23:59 is only about ten
    // hours before `now` and still reads "Yesterday", while noon on the 7th lies two hours ahead
    // and reads "Today". A date after today gets the plain date, and a date in the previous year
    // shows no year. Hour 0 is written as 12 AM.
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 7), QTime(0, 5)), u"Today, 12:05 AM"_s},
        {QDateTime(QDate(2026, 3, 7), QTime(12, 0)), u"Today, 12:00 PM"_s},
        {QDateTime(QDate(2026, 3, 6), QTime(13, 30)), u"Yesterday, 1:30 PM"_s},
        {QDateTime(QDate(2026, 3, 6), QTime(23, 59)), u"Yesterday, 11:59 PM"_s},
        {QDateTime(QDate(2026, 3, 4), QTime(9, 5)), u"Mar 4, 9:05 AM"_s},
        {QDateTime(QDate(2026, 3, 8), QTime(0, 30)), u"Mar 8, 12:30 AM"_s},
        {QDateTime(QDate(2025, 12, 25), QTime(18, 0)), u"Dec 25, 6:00 PM"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VersionHistoryModel::stampAt(c.created, now), c.expected) << c.expected.toStdString();
}

TEST(VersionHistoryPreview, TheFirstBlockWithTextOrTheSummary)
{
    const QString hundred(100, u'x');
    struct Case {
        const char *name;
        NoteVersion version;
        QString expected;
    };
    // An image counts by its alternative text, and a block made of nothing but marks is skipped
    // for the next one. A text of 100 units stays whole, while 101 units are cut to the first 100
    // plus an ellipsis. The summary is used only when no block has text, and then its first entry
    // is taken with its marks left in.
    const Case cases[] = {
        {"image token", versionOf({u"![Diagram](attachments/0123456789abcdef0123456789abcdef.png)"_s}), u"Diagram"_s},
        {"marks only", versionOf({u"--- **"_s, u"## Second"_s}), u"Second"_s},
        {"marks removed", versionOf({u"> **bold** and `code`_"_s}), u"bold and code"_s},
        {"100 units", versionOf({hundred}), hundred},
        {"101 units", versionOf({hundred + u'y'}), hundred + u"\u2026"_s},
        {"summary", versionOf({u"  "_s, u""_s}, {u"- The gist"_s, u"More"_s}), u"- The gist"_s},
        {"nothing", versionOf({}), u"Empty"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VersionHistoryModel::_preview(c.version), c.expected) << c.name;
}

// Runs the model on the fixture's store, with the prompts and the router replaced by fakes. A test
// sets the answer to a prompt before the call that asks for it.
class VersionHistory : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        // No QML engine creates the host here, so the call that QML makes after building an object
        // is made by hand.
        toastHost.componentComplete();
        // The repository is only lent to the container: the empty deleter keeps the shared pointer
        // from destroying an object it does not own.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
        });
        notebookId = createNotebook(u"Field notes"_s);
    }
    void TearDown() override
    {
        // The model was started on the container and the container refers to the store's
        // repository, so they go in that order, before the base class tears down.
        model.reset();
        container.reset();
        NoteStoreTest::TearDown();
    }

    /// A version of `noteId` taken at `createdAt`, titled `title`, with one paragraph.
    void addVersionAt(const QString &noteId, qint64 createdAt, const QString &title, const QString &text)
    {
        // Written with SQL so that the test can choose `created_at`, which decides the row order
        // and the stamp. The blocks still go through encodeBlocks, so they are stored in the form
        // that NoteVersion itself produces.
        replicated(u"INSERT INTO note_versions (id, note_id, created_at, title, style, summary, blocks) "
                   u"VALUES (?1, ?2, ?3, ?4, 'prose', '', ?5)"_s,
                   {uuid(), noteId, createdAt, title,
                    NoteVersion::encodeBlocks({NoteBlock{QString(), NoteBlockType::paragraph, text, 0}})});
    }

    // Replaces the model with a fresh one and returns once its status has left "loading", whether
    // for "ready" or "empty". The note and the embedded flag are set before start. The reference
    // holds until the next open() or TearDown.
    VersionHistoryModel &open(const QString &noteId, bool embedded)
    {
        model = std::make_unique<VersionHistoryModel>();
        // Attached before start, so the first fill of the list is checked too. In Fatal mode a
        // breach of the item model contract ends the run at once.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setNoteId(noteId);
        model->setEmbedded(embedded);
        model->start(*container);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so
        // cannot be used in a function that returns one.
        EXPECT_TRUE(waitUntil([this] { return model->status() != u"loading"_s; }));
        return *model;
    }

    QStringList titles() const
    {
        QStringList result;
        for (const NoteVersion &version : model->versions())
            result.append(version.title);
        return result;
    }

    ToastService toastHost;
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<VersionHistoryModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QString notebookId;
};

TEST_F(VersionHistory, ListsVersionsNewestFirstNamingThoseWithAnotherTitle)
{
    const QString id = create(u"Walk"_s, {u"Now"_s}, notebookId);
    addVersionAt(id, 1000, u"Walk"_s, u"Oldest"_s);
    addVersionAt(id, 3000, u"Earlier walk"_s, u"Newest"_s);
    VersionHistoryModel &history = open(id, true);

    // The version created at 3000 must be row 0 and the one at 1000 row 1.
    ASSERT_EQ(history.rowCount(), 2);
    EXPECT_EQ(history.status(), u"ready"_s);
    EXPECT_TRUE(history.canClear());
    const auto role = [&](int row, int role) { return history.data(history.index(row), role); };
    EXPECT_EQ(role(0, VersionHistoryModel::PreviewRole).toString(), u"Newest"_s);
    EXPECT_EQ(role(0, VersionHistoryModel::StyleLabelRole).toString(), u"Prose"_s);
    // open() waits for the model's status only, and the note's own title may reach the model
    // later, so this is polled instead of checked once.
    EXPECT_TRUE(waitUntil([&] { return !role(1, VersionHistoryModel::ShowTitleRole).toBool(); }))
        << "the note's own title is not repeated";
    EXPECT_TRUE(role(0, VersionHistoryModel::ShowTitleRole).toBool());
    EXPECT_EQ(role(0, VersionHistoryModel::TitleRole).toString(), u"Earlier walk"_s);
}

TEST_F(VersionHistory, RestoringFromTheEmbeddedViewReturnsToTheNoteAndKeepsThePreviousState)
{
    const QString id = create(u"Walk"_s, {u"Current text"_s}, notebookId);
    addVersionAt(id, 1000, u"Old walk"_s, u"Old text"_s);
    // Start from the history pane, so that finding PaneMode::read later shows that restoring
    // switched it.
    container->notifier(paneModeProvider).setState(PaneMode::versionHistory);
    VersionHistoryModel &history = open(id, true);
    ToastRecorder toasts;

    // A dismissed panel changes nothing.
    history.open(0);
    // This entry point gives no task to wait on, so the recorded flyout is the sign that the panel
    // was asked for.
    ASSERT_TRUE(waitUntil([&] { return prompts->flyouts().size() == 1; }));
    EXPECT_EQ(prompts->flyouts().at(0).title, VersionHistoryModel::_stamp(1000).toUpper());
    EXPECT_EQ(syncWait(repo().getNote(id))->title, u"Walk"_s);

    // Answering true stands for the panel closing through its restore button. openVersion can be
    // awaited, so the note can be read as soon as it returns.
    prompts->answerFlyout(true);
    syncWait(history.openVersion(history.versions().at(0)));
    const Note restored = *syncWait(repo().getNote(id));
    EXPECT_EQ(restored.title, u"Old walk"_s);
    EXPECT_EQ(restored.blocks.at(0).text, u"Old text"_s);
    EXPECT_EQ(container->read(paneModeProvider), PaneMode::read) << "back to the note";
    EXPECT_EQ(toasts.messages(), QStringList{u"Version restored"_s});
    EXPECT_EQ(toasts.last().duration, 1600ms);
    // The list held only "Old walk" before, so "Walk" can come only from the state saved by the
    // restore.
    EXPECT_TRUE(waitUntil([&] { return titles().contains(u"Walk"_s); })) << "the state before the restore is listed";
    EXPECT_TRUE(router->calls().isEmpty());
}

TEST_F(VersionHistory, RestoringOnItsOwnPagePopsIt)
{
    const QString id = create(u"Walk"_s, {u"Current text"_s}, notebookId);
    addVersionAt(id, 1000, u"Old walk"_s, u"Old text"_s);
    VersionHistoryModel &history = open(id, false);
    prompts->answerFlyout(true);
    syncWait(history.openVersion(history.versions().at(0)));
    // With `embedded` false, leaving the history is a router pop; the embedded view changes the
    // pane mode and makes no router call.
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
    EXPECT_EQ(syncWait(repo().getNote(id))->title, u"Old walk"_s);
}

TEST_F(VersionHistory, AVersionGoneMeanwhileChangesNothing)
{
    const QString id = create(u"Walk"_s, {u"Current text"_s}, notebookId);
    addVersionAt(id, 1000, u"Old walk"_s, u"Old text"_s);
    VersionHistoryModel &history = open(id, true);
    // A copy, because the model's own list may change once the versions are cleared behind its
    // back.
    const NoteVersion shown = history.versions().at(0);
    syncWait(repo().clearNoteVersions(id));
    ToastRecorder toasts;

    prompts->answerFlyout(true);
    // The panel is confirmed, but the store no longer holds this version, so the note keeps its
    // title.
    syncWait(history.openVersion(shown));
    EXPECT_EQ(syncWait(repo().getNote(id))->title, u"Walk"_s);
    EXPECT_TRUE(toasts.shown().isEmpty()) << "no success is reported";
    EXPECT_TRUE(waitUntil([&] { return history.status() == u"empty"_s; })) << "the list catches up";
}

TEST_F(VersionHistory, ThePanelsRestoreButtonAsksBeforeClosingIt)
{
    const QString id = create(u"Walk"_s, {u"Now"_s}, notebookId);
    VersionHistoryModel &history = open(id, true);
    // The request is built directly, so the button's handler is tested without a stored version or
    // an open panel.
    SideFlyoutRequest flyout(SideFlyoutPrompt{.title = u"TODAY"_s});

    prompts->answerConfirm(false);
    syncWait(history.askRestore(&flyout));
    // Declining the question leaves the panel open, so the reader can go on looking at the
    // version.
    EXPECT_FALSE(flyout.closing());
    ASSERT_EQ(prompts->confirms().size(), 1);
    EXPECT_EQ(prompts->confirms().at(0).title, u"Restore this version?"_s);
    EXPECT_EQ(prompts->confirms().at(0).message,
              u"Your current version is saved to history first, so you can undo this."_s);
    EXPECT_EQ(prompts->confirms().at(0).confirmLabel, u"Restore"_s);
    EXPECT_FALSE(prompts->confirms().at(0).destructive);

    prompts->answerConfirm(true);
    syncWait(history.askRestore(&flyout));
    EXPECT_TRUE(flyout.closing());
    // The reply is the same `true` that the restoring tests give through answerFlyout.
    EXPECT_EQ(flyout.reply()->value, QVariant(true));
}

TEST_F(VersionHistory, ClearingAsksThenEmptiesTheList)
{
    const QString id = create(u"Walk"_s, {u"Now"_s}, notebookId);
    addVersionAt(id, 1000, u"Walk"_s, u"Old"_s);
    VersionHistoryModel &history = open(id, false);

    prompts->answerConfirm(false);
    syncWait(history.clearVersions());
    // Read from the store rather than the model, to show that declining deleted nothing.
    EXPECT_EQ(syncWait(repo().getNoteVersions(id)).size(), 1);

    prompts->answerConfirm(true);
    syncWait(history.clearVersions());
    // Index 1 is the second question; index 0 is the one that was declined.
    const ConfirmPrompt &asked = prompts->confirms().at(1);
    EXPECT_EQ(asked.title, u"Clear version history?"_s);
    EXPECT_EQ(asked.message,
              u"Every saved version of this note will be permanently deleted. The note itself is unaffected."_s);
    EXPECT_EQ(asked.confirmLabel, u"Clear"_s);
    EXPECT_TRUE(asked.destructive);
    EXPECT_TRUE(waitUntil([&] { return history.status() == u"empty"_s; }));
    EXPECT_FALSE(history.canClear());
    EXPECT_TRUE(router->calls().isEmpty()) << "clearing stays on the screen";
}

} // namespace
} // namespace orvane::test
