// The Trash's model over a real store: its sections and rows, the age labels, each entry's menu,
// restoring, deleting for good with its question, emptying the whole Trash (with the media sweep
// it starts and a store that fails), and closing the screen as a route or inside the settings
// pane.

#include "features/library/trash_model.h"

#include "core/app/app_folders.h"
#include "core/app/uncaught_errors.h"
#include "core/data/note_repository_provider.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "platform/time/timers.h"
#include "router/pane_state.h"

#include "support/note_store_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

using Kind = NoteCardRow::Kind;

// Checks the Trash model in two layers: first its text functions on plain values, then a started
// model over the fixture's store. The TrashScreen tests mostly trash entries through the
// repository, call open() to load them, and give the fake prompts their answer before using a menu
// or button. Since the model goes on working after such a call returns, the outcome is waited for
// and read from the rows, the tombstones in the tables and two counters, one for refreshes and one
// for uncaught errors. The model has to go before its container, and the container before the
// store.
TEST(TrashScreenLabels, AgeOfATrashedEntry)
{
    const qint64 now = 1'765'965'600'000'000; // µs
    // ageLabel takes the present in microseconds but the trashing time in milliseconds, so the
    // cases count back from now / 1000.
    const qint64 nowMs = now / 1000;
    // Ages round down to the largest whole unit: 59'999 ms is still "just now", 60'000 ms is "1m
    // ago" and 25 hours is "1d ago". A time in the future, as after the clock was set back, reads
    // "just now", and no time gives an empty label.
    const struct {
        std::optional<qint64> trashedAt;
        QString label;
    } cases[] = {
        {std::nullopt, u""_s},
        {nowMs - 30'000, u"just now"_s},
        {nowMs - 59'999, u"just now"_s},
        {nowMs - 60'000, u"1m ago"_s},
        {nowMs - 59 * 60'000, u"59m ago"_s},
        {nowMs - 3'600'000, u"1h ago"_s},
        {nowMs - 25 * 3'600'000, u"1d ago"_s},
        {nowMs - 3 * 86'400'000, u"3d ago"_s},
        {nowMs + 5 * 60'000, u"just now"_s},
        {nowMs + 3 * 86'400'000, u"just now"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrashModel::ageLabel(c.trashedAt, now), c.label) << (c.trashedAt ? nowMs - *c.trashedAt : -1);
}

TEST(TrashScreenLabels, DeleteMessagesAndNoteCounts)
{
    // A notebook's count shapes its message: 0 drops the clause about notes, 1 takes the singular
    // and 3 the plural. A folder's message names no number, even though this entry holds 4.
    const struct {
        TrashModel::Entry entry;
        QString message;
    } cases[] = {
        {{Kind::notebook, u"nb"_s, u"Work"_s, 0}, u"This permanently removes the notebook. This cannot be undone."_s},
        {{Kind::notebook, u"nb"_s, u"Work"_s, 1},
         u"This permanently removes the notebook and all 1 note inside it. This cannot be undone."_s},
        {{Kind::notebook, u"nb"_s, u"Work"_s, 3},
         u"This permanently removes the notebook and all 3 notes inside it. This cannot be undone."_s},
        {{Kind::folder, u"f"_s, u"Lakes"_s, 4},
         u"This permanently removes the folder and every note inside it. This cannot be undone."_s},
        {{Kind::note, u"n"_s, u"Walk"_s, 0}, u"This permanently removes the note. This cannot be undone."_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TrashModel::deleteMessage(c.entry), c.message);
    EXPECT_EQ(TrashModel::noteCountText(0), u"0 notes"_s);
    EXPECT_EQ(TrashModel::noteCountText(1), u"1 note"_s);
    EXPECT_EQ(TrashModel::noteCountText(12), u"12 notes"_s);
}

// Answers every confirmation with yes, 20 ms later.
class SlowConfirm final : public Prompts
{
public:
    QCoro::Task<std::optional<bool>> confirm(ConfirmPrompt) override
    {
        // The wait suspends the caller between question and answer, which gives a test time to
        // destroy the model in between.
        auto waiting = Timers::current().delay(20ms);
        co_await waiting;
        // Since the answer is yes, an emptying that does not go ahead cannot be put down to a
        // refusal.
        co_return true;
    }
    QCoro::Task<void> info(InfoPrompt) override { co_return; }
    QCoro::Task<std::optional<QString>> name(NamePrompt) override { co_return std::nullopt; }
    QCoro::Task<void> sheetMenu(SheetMenuPrompt) override { co_return; }
    QCoro::Task<QVariant> sideFlyout(SideFlyoutPrompt) override { co_return QVariant(); }
    QCoro::Task<std::optional<QString>> fileDialog(FileDialogPrompt) override { co_return std::nullopt; }
};

// Keeps one container while open() may replace the model on it. Both counters are raised by
// callbacks that capture the fixture, so TearDown detaches them before anything is destroyed.
class TrashScreen : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        // Lent with an empty deleter, so the container never deletes the fixture's repository.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
        });
        // Counts errors that no caller awaits, such as one from emptyTrash(). The handler is not
        // tied to the fixture's lifetime and captures `this`, so it must be taken away again in
        // TearDown.
        setUncaughtErrorHandler([this](std::exception_ptr, const QString &) {
            ++uncaught;
            return true;
        });
        journal = createNotebook(u"Journal"_s);
    }
    void TearDown() override
    {
        setUncaughtErrorHandler({});
        refreshWatch.cancel();
        model.reset();
        container.reset();
        NoteStoreTest::TearDown();
    }

    /// A started model that has loaded the Trash as the store holds it now; refreshes are
    /// counted from here on.
    TrashModel &open(bool embedded = false)
    {
        // The old watch ends first, or the reload forced by the next line would count as a refresh
        // made by the model.
        refreshWatch.cancel();
        // The tests write to the store directly, which leaves lists already cached in the
        // container out of date; they have to be dropped before the model reads them.
        refreshNotesContainer(*container);
        // This destroys the model of an earlier open(), so a reference from that call must not be
        // used any more.
        model = std::make_unique<TrashModel>();
        model->setEmbedded(embedded);
        model->start(*container);
        EXPECT_TRUE(loaded());
        // One refresh may report several changes, for instance loading and then the data, so tests
        // only compare the counter with zero. It is not reset here.
        refreshWatch = container->listen(trashProvider, [this](const AsyncValue<QList<Note>> &) { ++refreshes; });
        return *model;
    }
    bool loaded()
    {
        // Both parts are needed, as the lists and the status the model derives from them are
        // separate states.
        return waitUntil([this] { return listsLoaded() && model->status() != u"loading"_s; });
    }
    /// Whether none of the three lists is loading (a first load or a reload).
    bool listsLoaded()
    {
        return !container->read(trashProvider).isLoading() && !container->read(trashedNotebooksProvider).isLoading()
               && !container->read(trashedFoldersProvider).isLoading();
    }

    /// The rows as "KIND title | preview | meta" texts, section labels as the label alone.
    QStringList shown() const
    {
        QStringList result;
        for (const NoteCardRow &row : model->rows()->rows()) {
            if (row.kind == Kind::section)
                result.append(row.title);
            else
                result.append(row.title + u" | "_s + row.preview + u" | "_s + row.meta);
        }
        return result;
    }
    int rowOf(const QString &title) const
    {
        const QList<NoteCardRow> &rows = model->rows()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            // Labels are passed over, so an entry that happens to be titled "NOTES" is not
            // mistaken for the section.
            if (rows.at(i).kind != Kind::section && rows.at(i).title == title)
                return i;
        }
        return -1;
    }
    /// Opens the menu of the row titled `title` and picks `entry`.
    void choose(const QString &title, const QString &entry)
    {
        // The choice is set before the menu opens, because the fake answers from it. The title
        // must be on show, or rowOf gives -1.
        prompts->chooseMenuItem(entry);
        model->openMenu(rowOf(title), nullptr);
    }
    /// Waits until the note data was refreshed and the three lists have loaded again.
    bool refreshed()
    {
        // The counter moves as soon as the reload begins, hence the second condition. It also
        // keeps its old value, so a test that refreshes twice sets it to 0 in between, or this
        // would be true at once.
        return waitUntil([this] { return refreshes > 0 && listsLoaded(); });
    }

    /// A recording in the audio folder that no note names, two days old: the media sweep's prey.
    QString orphanRecording()
    {
        QDir().mkpath(audioDir());
        const QString file = audioDir() + u"/orphan.m4a"_s;
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("aac");
        // Flushed before the time is set, because bytes written only on closing would bring the
        // modification time back to now.
        out.flush();
        out.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime);
        out.close();
        return file;
    }
    /// Every store write to notes fails from now on, as a full disk would.
    void failNoteWrites()
    {
        // A TEMP trigger belongs to this connection and goes with it. It fires for each row, so
        // every update of a note is aborted while other tables can still be written.
        plain(u"CREATE TEMP TRIGGER fail_update BEFORE UPDATE ON notes BEGIN "
              "SELECT RAISE(ABORT, 'database or disk is full'); END"_s);
        // Deleting is blocked as well, so the failure does not depend on which way the store
        // removes a note.
        plain(u"CREATE TEMP TRIGGER fail_delete BEFORE DELETE ON notes BEGIN "
              "SELECT RAISE(ABORT, 'database or disk is full'); END"_s);
    }

    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>(u"/trash"_s);
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<TrashModel> model;
    Subscription refreshWatch;
    int refreshes = 0;
    int uncaught = 0;
    QString journal;
};

TEST_F(TrashScreen, SectionsShowOnlyWhatThereIsAndNotesAloneHaveNoLabel)
{
    TrashModel &empty = open();
    EXPECT_EQ(empty.status(), u"empty"_s);
    EXPECT_FALSE(empty.hasEntries()) << "no Empty button";

    const QString walk = create(u"Walk"_s, {u"Along the shore."_s}, journal);
    syncWait(repo().trashNote(walk));
    TrashModel &notesOnly = open();
    EXPECT_TRUE(notesOnly.hasEntries());
    EXPECT_EQ(shown(), QStringList{u"Walk | Along the shore. | just now"_s});

    const QString lakes = createFolder(journal, u"Lakes"_s);
    // Lies in the folder trashed on the next line, so it appears as the "1 note" of Lakes and not
    // as a row of its own.
    create(u"Inside"_s, {u"In the folder."_s}, journal, lakes);
    syncWait(repo().trashFolder(lakes));
    open();
    // With a folder present the notes get their label too. A folder has no age, so its text ends
    // after the second bar.
    EXPECT_EQ(shown(), (QStringList{u"FOLDERS"_s, u"Lakes | 1 note | "_s, u"NOTES"_s,
                                    u"Walk | Along the shore. | just now"_s}))
        << "a note in a trashed folder comes only with its folder";

    const QString work = createNotebook(u"Work"_s);
    syncWait(repo().trashNotebook(work));
    open();
    // Sections come in a fixed order, notebooks, folders and then notes, whatever the order of
    // trashing.
    EXPECT_EQ(shown(), (QStringList{u"NOTEBOOKS"_s, u"Work | 0 notes | "_s, u"FOLDERS"_s, u"Lakes | 1 note | "_s,
                                    u"NOTES"_s, u"Walk | Along the shore. | just now"_s}));
    for (const NoteCardRow &row : model->rows()->rows())
        EXPECT_FALSE(row.pinned || row.selected) << row.title.toStdString();
}

TEST_F(TrashScreen, ATapOpensTheRowMenuBelowItAndASecondaryClickAtThePointer)
{
    const QString walk = create(u"Walk"_s, {u"x"_s}, journal);
    syncWait(repo().trashNote(walk));
    TrashModel &vm = open();
    // A bare item without a window is enough, since only its address is compared as the anchor.
    QQuickItem row;
    vm.openMenu(rowOf(u"Walk"_s), &row);
    vm.openMenuAt(rowOf(u"Walk"_s), QPointF(120, 340));
    ASSERT_EQ(prompts->menus().size(), 2);
    QStringList labels;
    // Each item is flattened to icon, label and a "!" for a destructive one, so that one
    // comparison covers order, wording and marking.
    for (const SheetMenuItem &item : prompts->menus().at(0).items)
        labels.append(item.icon + u' ' + item.label + (item.destructive ? u" !"_s : QString()));
    EXPECT_EQ(labels, (QStringList{u"restore Restore"_s, u"trash Delete permanently !"_s}));
    EXPECT_EQ(prompts->menus().at(0).anchor.data(), &row);
    // Anchor and position exclude each other: the tap gives only the row, the secondary click only
    // the point.
    EXPECT_FALSE(prompts->menus().at(0).position);
    ASSERT_TRUE(prompts->menus().at(1).position);
    EXPECT_EQ(*prompts->menus().at(1).position, QPointF(120, 340));
    EXPECT_EQ(prompts->menus().at(1).anchor.data(), nullptr);
}

TEST_F(TrashScreen, SectionLabelsHaveNoMenu)
{
    // Notes alone have no label; the trashed folder is what puts "FOLDERS" in row 0, the row
    // tapped below.
    const QString lakes = createFolder(journal, u"Lakes"_s);
    syncWait(repo().trashFolder(lakes));
    const QString walk = create(u"Walk"_s, {u"x"_s}, journal);
    syncWait(repo().trashNote(walk));
    open().openMenu(0, nullptr);
    EXPECT_TRUE(prompts->menus().isEmpty());
}

TEST_F(TrashScreen, RestoreBringsEachKindBackWithoutAskingAndRefreshes)
{
    const QString walk = create(u"Walk"_s, {u"x"_s}, journal);
    syncWait(repo().trashNote(walk));
    const QString lakes = createFolder(journal, u"Lakes"_s);
    const QString inside = create(u"Inside"_s, {u"x"_s}, journal, lakes);
    syncWait(repo().trashFolder(lakes));
    const QString work = createNotebook(u"Work"_s);
    syncWait(repo().trashNotebook(work));
    open();

    for (const QString &title : {u"Walk"_s, u"Lakes"_s, u"Work"_s}) {
        // Reset for each kind, as the count left by the previous restore would satisfy refreshed()
        // at once.
        refreshes = 0;
        choose(title, u"Restore"_s);
        ASSERT_TRUE(refreshed()) << title.toStdString();
        EXPECT_EQ(rowOf(title), -1) << title.toStdString();
    }
    EXPECT_TRUE(prompts->confirms().isEmpty());
    EXPECT_EQ(model->status(), u"empty"_s);
    EXPECT_TRUE(syncWait(repo().getNote(walk)));
    EXPECT_TRUE(syncWait(repo().getNote(inside))) << "the folder's note comes back with it";
    EXPECT_EQ(uncaught, 0);
}

TEST_F(TrashScreen, RestoringWhatIsAlreadyGoneOnlyRefreshes)
{
    const QString walk = create(u"Walk"_s, {u"x"_s}, journal);
    syncWait(repo().trashNote(walk));
    TrashModel &vm = open();
    // The index is taken while the note is still listed. The deletion after it bypasses the model,
    // so the menu opens on a row whose note no longer exists.
    const int row = rowOf(u"Walk"_s);
    syncWait(repo().deleteNote(walk));
    prompts->chooseMenuItem(u"Restore"_s);
    vm.openMenu(row, nullptr);
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(vm.status(), u"empty"_s);
    EXPECT_EQ(uncaught, 0);
    EXPECT_TRUE(prompts->confirms().isEmpty());
}

TEST_F(TrashScreen, DeletePermanentlyAsksWithTheEntryNameThenDeletesSweepsAndRefreshes)
{
    const QString work = createNotebook(u"Work"_s);
    for (const QString &title : {u"One"_s, u"Two"_s, u"Three"_s})
        create(title, {u"x"_s}, work);
    syncWait(repo().trashNotebook(work));
    const QString walk = create(u"Walk"_s, {u"x"_s}, journal);
    syncWait(repo().trashNote(walk));
    const QString orphan = orphanRecording();
    open();

    prompts->answerConfirm(false);
    choose(u"Work"_s, u"Delete permanently"_s);
    // The question comes only after the menu choice has been handled, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return prompts->confirms().size() == 1; }));
    const ConfirmPrompt asked = prompts->confirms().at(0);
    EXPECT_EQ(asked.title, u"Delete \"Work\" forever?"_s);
    EXPECT_EQ(asked.confirmLabel, u"Delete"_s);
    EXPECT_EQ(asked.message, u"This permanently removes the notebook and all 3 notes inside it. This cannot be undone."_s);
    EXPECT_TRUE(asked.destructive);
    // A cancelled delete leaves nothing to wait for; 50 ms gives a wrong one time to show.
    QTest::qWait(50);
    EXPECT_EQ(refreshes, 0) << "cancelled: nothing happens";
    EXPECT_EQ(tombstoned(u"notebooks"_s, work), false);
    EXPECT_TRUE(QFile::exists(orphan));

    prompts->answerConfirm(true);
    choose(u"Work"_s, u"Delete permanently"_s);
    // The counter needs no reset here, since the cancelled attempt was just shown to have left it
    // at 0.
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(tombstoned(u"notebooks"_s, work), true);
    EXPECT_EQ(rowOf(u"Work"_s), -1);
    // The sweep is waited for separately, because the lists can be loaded again before the file is
    // gone.
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(orphan); })) << "the media sweep ran";

    refreshes = 0;
    prompts->answerConfirm(true);
    choose(u"Walk"_s, u"Delete permanently"_s);
    ASSERT_TRUE(refreshed());
    // Index 2 is the third question, after the cancelled one and the confirmed one for Work.
    EXPECT_EQ(prompts->confirms().at(2).title, u"Delete \"Walk\" forever?"_s);
    EXPECT_EQ(tombstoned(u"notes"_s, walk), true);
    EXPECT_EQ(model->status(), u"empty"_s);
    // Let the second sweep finish before the store closes.
    QTest::qWait(100);
    EXPECT_EQ(uncaught, 0);
}

TEST_F(TrashScreen, EmptyingAsksThenShowsTheRingWhileTheStoreEmptiesAndSweeps)
{
    const QString walk = create(u"Walk"_s, {u"x"_s}, journal);
    syncWait(repo().trashNote(walk));
    const QString lakes = createFolder(journal, u"Lakes"_s);
    const QString inside = create(u"Inside"_s, {u"x"_s}, journal, lakes);
    syncWait(repo().trashFolder(lakes));
    const QString orphan = orphanRecording();
    TrashModel &vm = open();
    int ringShown = 0;
    // The signal comes both when the ring appears and when it goes. Adding 1 only while emptying()
    // is true counts the appearances.
    QObject::connect(&vm, &TrashModel::emptyingChanged, [&] { ringShown += vm.emptying() ? 1 : 0; });

    // Nullopt is a question dismissed without an answer, and it has to count as a no.
    prompts->answerConfirm(std::nullopt);
    syncWait(vm.runEmptyTrash());
    ASSERT_EQ(prompts->confirms().size(), 1);
    const ConfirmPrompt asked = prompts->confirms().at(0);
    EXPECT_EQ(asked.title, u"Empty the Trash?"_s);
    EXPECT_EQ(asked.message, u"This permanently removes every note in the Trash. This cannot be undone."_s);
    EXPECT_EQ(asked.confirmLabel, u"Empty trash"_s);
    QTest::qWait(50);
    EXPECT_EQ(ringShown, 0) << "dismissed: no ring";
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(tombstoned(u"notes"_s, walk), false);
    EXPECT_TRUE(QFile::exists(orphan));

    prompts->answerConfirm(true);
    // runEmptyTrash() is awaited to its end, so the ring and the tombstones can be checked
    // straight away; only the reload and the sweep still need a wait.
    syncWait(vm.runEmptyTrash());
    EXPECT_EQ(ringShown, 1);
    EXPECT_FALSE(vm.emptying());
    EXPECT_EQ(tombstoned(u"notes"_s, walk), true);
    // The note inside the trashed folder had no row of its own, yet it goes with the rest.
    EXPECT_EQ(tombstoned(u"notes"_s, inside), true);
    EXPECT_EQ(tombstoned(u"folders"_s, lakes), true);
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(vm.status(), u"empty"_s);
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(orphan); })) << "the media sweep ran";
    QTest::qWait(100);
}

TEST_F(TrashScreen, AFailingStoreClearsTheRingReportsOnceAndRefreshesNothing)
{
    const QString walk = create(u"Walk"_s, {u"x"_s}, journal);
    syncWait(repo().trashNote(walk));
    TrashModel &vm = open();
    int ringShown = 0;
    QObject::connect(&vm, &TrashModel::emptyingChanged, [&] { ringShown += vm.emptying() ? 1 : 0; });
    // Comes after the setup and open(), because creating and trashing the note are themselves
    // writes that the triggers would abort.
    failNoteWrites();

    prompts->answerConfirm(true);
    // The variant that returns no task to await, so the error goes to the uncaught handler and not
    // to the test.
    vm.emptyTrash();
    ASSERT_TRUE(waitUntil([&] { return uncaught > 0; }));
    // Time for a second report or a late refresh to turn up, so that the exact counts below mean
    // something.
    QTest::qWait(100);
    EXPECT_EQ(uncaught, 1);
    EXPECT_EQ(ringShown, 1);
    EXPECT_FALSE(vm.emptying()) << "the ring has gone";
    EXPECT_EQ(refreshes, 0) << "no refresh after a failure";
    // The note is still listed, in row 0, since a lone note has no label above it.
    EXPECT_EQ(rowOf(u"Walk"_s), 0);
}

TEST_F(TrashScreen, EmptyingStopsWhenTheScreenWentDuringTheQuestion)
{
    const QString walk = create(u"Walk"_s, {u"x"_s}, journal);
    syncWait(repo().trashNote(walk));
    // A question the user answers only after the screen has gone.
    model.reset();
    // The container from SetUp answers with the fake prompts, so a new one is built around the
    // slow question. It has no router override, as the test never closes the screen.
    container.reset();
    std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        noteRepositoryProvider.overrideWithValue(borrowed),
        promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(std::make_shared<SlowConfirm>())),
    });
    open();
    // Starts the work, which then hangs on the question for 20 ms.
    auto emptying = model->runEmptyTrash();
    // Destroys the model while its coroutine is suspended. When the yes arrives, the coroutine has
    // to notice this and end without touching the model or the store; the container is still alive
    // at that point.
    model.reset();
    syncWait(std::move(emptying));
    EXPECT_EQ(tombstoned(u"notes"_s, walk), false);
    EXPECT_EQ(refreshes, 0);
}

TEST_F(TrashScreen, BackClosesOnlyTheSettingsPaneWhenEmbedded)
{
    // Two panes are stacked, general below trash, so closing the embedded Trash should leave
    // exactly general.
    container->notifier(settingsPaneProvider).open(SettingsPane::general);
    container->notifier(settingsPaneProvider).push(SettingsPane::trash);
    open(/*embedded=*/true).close();
    EXPECT_EQ(container->read(settingsPaneProvider), QList<SettingsPane>{SettingsPane::general});
    EXPECT_TRUE(router->calls().isEmpty()) << "the route stays";

    TrashModel &page = open(/*embedded=*/false);
    // Gives the router a second page, so the first close() can pop; the second finds nothing left
    // and goes home.
    router->push(u"/settings/trash"_s);
    router->clear();
    page.close();
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
    router->clear();
    page.close();
    EXPECT_EQ(router->calls(), QStringList{u"go /"_s}) << "nothing to pop: home";
    // Closing the routed page leaves the settings panes as the embedded case left them.
    EXPECT_EQ(container->read(settingsPaneProvider), QList<SettingsPane>{SettingsPane::general});
}

} // namespace
} // namespace orvane::test
