// The reading pane's note menu: which entries a note gets, and what the entries do in the pane
// of the two-pane layout and on the note's own page.

#include "features/notes/note_menu.h"

#include "core/pipeline/model_providers.h"
#include "core/print/print_note.h"
#include "features/capture/capture_providers.h"
#include "features/notes/capture_stats_hook.h"
#include "features/notes/reading_pane_model.h"
#include "platform/audio/recorder_provider.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"

#include "support/fake_recorder.h"
#include "support/model_test_bed.h"

#include "actions_stage.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Reduces the entries to their labels in menu order, so one list comparison checks both which
// entries are there and where they stand.
QStringList labelsOf(const QList<NoteMenuEntry> &entries)
{
    QStringList labels;
    for (const NoteMenuEntry &entry : entries)
        labels.append(entry.label);
    return labels;
}

// One note that has everything gives the full menu of 14 entries. Each variant takes away a single
// piece of content, and the expected list is the full one minus the entries that depend on it.
TEST(NoteMenuEntries, FollowTheNotesContent)
{
    Note full;
    full.blocks = {NoteBlock{u"b"_s, NoteBlockType::paragraph, u"Text"_s, 0}};
    full.summary = {u"A line."_s};
    full.rawTranscript = u"spoken"_s;
    full.captureStats = CaptureStats{};
    full.audioPath = u"/data/audio/a.m4a"_s;
    full.audioBackupId = u"backup"_s;

    // The variants are copies, so each one differs from the full note in just one field and a
    // failing row points to one condition.
    Note noTranscript = full;
    noTranscript.rawTranscript.reset();
    Note noBlocks = full;
    noBlocks.blocks.clear();
    Note backupOnly = full;
    backupOnly.audioPath.reset();
    Note unsummarised = full;
    unsummarised.summary.clear();

    const QStringList all{u"Edit"_s,          u"Find and replace"_s, u"Regenerate"_s,    u"Regenerate summary"_s,
                          u"View transcript"_s, u"Version history"_s,  u"Capture stats"_s, u"Export Markdown"_s,
                          u"Copy Markdown"_s,   u"Print"_s,            u"Export audio"_s,  u"Delete audio"_s,
                          u"Settings"_s,        u"Delete"_s};
    // Removes labels from the full list instead of spelling out each result, which keeps the menu
    // order. A label that isn't in the list removes nothing, so a typing error here shows up as a
    // failed comparison.
    const auto without = [&all](const QStringList &dropped) {
        QStringList labels = all;
        for (const QString &label : dropped)
            labels.removeAll(label);
        return labels;
    };
    struct Case {
        const char *name;
        Note note;
        bool statsHook;
        QStringList expected;
    };
    // A note with only a backup id loses "Delete audio" but keeps "Export audio". The stats flag
    // works independently of the note: with false the entry is dropped although the note has
    // statistics.
    const Case cases[] = {
        {"everything", full, true, all},
        {"no transcript", noTranscript, true, without({u"Regenerate"_s, u"View transcript"_s})},
        {"no blocks", noBlocks, true, without({u"Find and replace"_s, u"Regenerate summary"_s, u"Print"_s})},
        {"backup id only", backupOnly, true, without({u"Delete audio"_s})},
        {"no statistics view yet", full, false, without({u"Capture stats"_s})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(labelsOf(noteMenuEntries(c.note, c.statsHook)), c.expected) << c.name;

    // Index 3 is the fourth entry. Without a summary the entry keeps its place and only its
    // wording changes from "Regenerate" to "Generate".
    EXPECT_EQ(labelsOf(noteMenuEntries(unsummarised, true)).at(3), u"Generate summary"_s);

    const QList<NoteMenuEntry> entries = noteMenuEntries(full, true);
    // The comparison is with the exact label, so "Delete audio" must not be marked destructive,
    // even though it shares the trash icon with "Delete".
    for (const NoteMenuEntry &entry : entries)
        EXPECT_EQ(entry.destructive, entry.label == u"Delete"_s) << entry.label.toStdString();
    // Positions 11 and 13 in the full list are "Delete audio" and "Delete". Adding or moving an
    // entry before them means changing these numbers too.
    EXPECT_EQ(entries.at(11).icon, u"trash"_s);
    EXPECT_EQ(entries.at(13).icon, u"trash"_s);
}

// Runs menu actions on a ReadingPaneModel that has really loaded its note from the store. A test
// calls open() first, then run() or showMenu(), and afterwards checks the store, the router calls,
// the toasts or a replaced provider.
class NoteMenu : public ActionsStage
{
protected:
    void SetUp() override
    {
        ActionsStage::SetUp();
        bed = std::make_unique<ModelTestBed>(path(u"models"_s));
        container().addOverride(modelEnvironmentProvider.overrideWithValue(bed->environment()));
        // Each request for a recorder gets a fresh fake, so opening a pane never needs a real
        // audio input.
        container().addOverride(recorderFactoryProvider.overrideWithValue(
            RecorderFactory([]() -> std::shared_ptr<Recorder> { return std::make_shared<FakeRecorder>(); })));
        notebookId = createNotebook(u"Field notes"_s);
    }
    void TearDown() override
    {
        // The pane was started on the container, so it goes before the stage is torn down. The
        // model bed goes last, because the container was given its environment.
        pane.reset();
        ActionsStage::TearDown();
        bed.reset();
    }

    /// A pane on `noteId` that has loaded it.
    ReadingPaneModel &open(const QString &noteId, bool inPane = true)
    {
        // A second call replaces the previous pane, which is how a test moves from the two-pane
        // layout to the note's own page.
        pane = std::make_unique<ReadingPaneModel>();
        pane->setNoteId(noteId);
        pane->setInPane(inPane);
        pane->start(container());
        // Any status other than "loading" ends the wait, including one for a note that wasn't
        // found. The wait alone therefore doesn't prove that there is a note.
        EXPECT_TRUE(waitUntil([this] { return pane->status() != u"loading"_s; }));
        return *pane;
    }
    Note stored(const QString &noteId) { return *syncWait(repo().getNote(noteId)); }
    // Needs a pane from open() whose note was found, because both pointers are dereferenced
    // unchecked. It returns when the action has finished, so tests can check the results straight
    // away.
    void run(NoteMenuAction action) { syncWait(runNoteMenuAction(*pane, *pane->note(), action)); }

    std::unique_ptr<ModelTestBed> bed;
    std::unique_ptr<ReadingPaneModel> pane;
    QString notebookId;
};

TEST_F(NoteMenu, TheMoreButtonOpensTheMenuAndCaptureStatsGoesToItsView)
{
    // A new container without overrides gives the provider's default value. This has to be checked
    // apart from the stage's container, where the hook is replaced just below.
    EXPECT_TRUE(ProviderContainer().read(showCaptureStatsProvider)) << "the statistics panel is built in";

    QStringList shown;
    container().addOverride(showCaptureStatsProvider.overrideWithValue(
        ShowCaptureStats([&shown](ProviderContainer &, const CaptureStats &given) { shown.append(given.asrModel); })));
    const QString id = create(u"Walk"_s, {u"Reeds."_s}, notebookId);
    CaptureStats stats;
    // The model name serves as a marker: finding "base" in the hook shows that the statistics of
    // this very note arrived there.
    stats.asrModel = u"base"_s;
    syncWait(repo().updateNote(id, NoteUpdate{.captureStats = stats}));
    ReadingPaneModel &model = open(id);

    prompts->chooseMenuItem(u"Capture stats"_s);
    // Unlike run(), this returns without waiting for the chosen action, so the test polls until
    // the hook has been called.
    model.showMenu(nullptr);
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringList{u"base"_s});
    ASSERT_EQ(prompts->menus().size(), 1);
    QStringList labels;
    for (const SheetMenuItem &item : prompts->menus().at(0).items)
        labels.append(item.label);
    // Compares the menu that was shown with the entries function itself, which ties the pane to
    // the rules tested above without repeating the list.
    EXPECT_EQ(labels, labelsOf(noteMenuEntries(*model.note(), true)));
}

TEST_F(NoteMenu, SettingsAndVersionHistoryGoWhereTheLayoutSays)
{
    const QString id = create(u"Walk"_s, {u"Reeds."_s}, notebookId);
    // The width decides the layout and is set before the pane opens. At 1200 the version history
    // becomes a mode of the pane; at 700 it is a route of its own.
    container().notifier(windowWidthProvider).setState(1200);
    open(id);
    run(NoteMenuAction::settings);
    run(NoteMenuAction::versions);
    EXPECT_EQ(container().read(paneModeProvider), PaneMode::versionHistory);

    container().notifier(windowWidthProvider).setState(700);
    open(id, false);
    run(NoteMenuAction::settings);
    run(NoteMenuAction::versions);
    // The router keeps its calls over both halves. The wide layout adds only "go /settings", since
    // its history opens without a route, and the narrow one adds the two pushes.
    EXPECT_EQ(router->calls(),
              (QStringList{u"go /settings"_s, u"push /settings/hub"_s, u"push /note/"_s + id + u"/versions"_s}));
}

TEST_F(NoteMenu, DeleteTrashesClearsTheSelectionAndUndoBringsItBack)
{
    const QString id = create(u"Walk"_s, {u"Reeds."_s}, notebookId);
    container().notifier(selectedNoteProvider).setState(id);
    open(id);
    run(NoteMenuAction::trash);
    // A trashed note is no longer returned by getNote, although the store still keeps it for the
    // undo below.
    EXPECT_FALSE(syncWait(repo().getNote(id)));
    EXPECT_EQ(container().read(selectedNoteProvider), std::nullopt);
    EXPECT_TRUE(router->calls().isEmpty()) << "the pane does not pop a route";
    ASSERT_EQ(toasts.shown().size(), 1);
    EXPECT_EQ(toasts.last().message, u"Moved to Trash"_s);
    EXPECT_EQ(toasts.last().actionLabel, u"Undo"_s);
    toasts.tapAction();
    // Tapping the action only starts the restore, so the test waits until the note can be read
    // again. The second half needs it back as well.
    EXPECT_TRUE(waitUntil([&] { return syncWait(repo().getNote(id)).has_value(); }));

    // On the note's own page the page closes instead.
    open(id, false);
    // The router had no calls up to here, so the single "pop" comes from this deletion.
    run(NoteMenuAction::trash);
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
}

TEST_F(NoteMenu, DeleteAudioAsksFirst)
{
    const QString file = audioDir() + u"/rec.m4a"_s;
    QDir().mkpath(audioDir());
    // An empty file is enough, because the test only looks at whether it exists.
    QFile recording(file);
    ASSERT_TRUE(recording.open(QIODevice::WriteOnly));
    recording.close();
    const QString id = create(u"Walk"_s, {u"Reeds."_s}, notebookId);
    syncWait(repo().updateNote(id, NoteUpdate{.audioPath = file}));
    open(id);

    // The refusal comes first and on the same note, so the checks after it show that nothing was
    // touched before the second, confirmed attempt.
    prompts->answerConfirm(false);
    run(NoteMenuAction::deleteAudio);
    ASSERT_EQ(prompts->confirms().size(), 1);
    EXPECT_EQ(prompts->confirms().at(0).title, u"Delete audio?"_s);
    EXPECT_EQ(prompts->confirms().at(0).message,
              u"The original recording for this note will be removed. The note and transcript stay."_s);
    EXPECT_EQ(prompts->confirms().at(0).confirmLabel, u"Delete"_s);
    EXPECT_TRUE(stored(id).audioPath);
    EXPECT_TRUE(QFile::exists(file));

    prompts->answerConfirm(true);
    run(NoteMenuAction::deleteAudio);
    EXPECT_FALSE(stored(id).audioPath);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(NoteMenu, PrintAsksThePrintJobForTheNote)
{
    const QString id = create(u"Walk"_s, {u"Reeds."_s}, notebookId);
    QStringList printed;
    // Replaces the print job with one that only notes the id, so the test shows what the menu
    // passes on without printing.
    container().addOverride(printNoteProvider.overrideWithValue(
        PrintNote([&printed](ProviderContainer &, QString noteId, QObject *) -> QCoro::Task<void> {
            printed.append(noteId);
            co_return;
        })));
    open(id);
    run(NoteMenuAction::print);
    EXPECT_EQ(printed, QStringList{id});
}

} // namespace
} // namespace orvane::test
