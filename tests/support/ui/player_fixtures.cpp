/*
 * Builds the scenes around a recording: the player's bars, the recording mini bar, the backup
 * badge and the statistics panel. Each fixture registers a step that runs on the loaded harness,
 * and some also push provider overrides, which have to be in the context before the state
 * container is made. Steps that need a recording store it on the demo note before they open that
 * note. A wait that runs out does not end a step; the scene is then shot as it stands.
 */
#include "support/ui/player_fixtures.h"

#include "core/app/app_folders.h"
#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/sync/audio_backup_controller.h"
#include "core/widgets/hosted_prompts.h"
#include "core/widgets/prompts.h"
#include "features/capture/capture_providers.h"
#include "features/capture/capture_stats_flyout.h"
#include "features/notes/providers/notes_refresh.h"
#include "features/player/audio_player_controller.h"
#include "router/navigation_actions.h"
#include "support/fake_audio_engine.h"
#include "support/fake_capture_controller.h"
#include "support/sync_wait.h"
#include "support/ui/fixture_steps.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace orvane::test {

namespace {

using namespace std::chrono_literals;

const QString kDemoNote = QStringLiteral("prose-1");

// A kept recording of `bytes` (sparse) in the audio folder, recorded on the demo note.
QString keepRecording(QmlHarness &ui, qint64 bytes, std::optional<qint64> durationMs = std::nullopt)
{
    QDir().mkpath(audioDir());
    const QString path = audioDir() + QStringLiteral("/walk.m4a");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.resize(bytes);
    ProviderContainer &container = ui.container();
    // The update is finished before the refresh, so that the reloaded notes already carry the
    // recording's path and length.
    const std::shared_ptr<NoteRepository> repository = syncWait(container.readFuture(noteRepositoryProvider));
    syncWait(repository->updateNote(kDemoNote, NoteUpdate{.audioPath = path, .audioDurationMs = durationMs}));
    refreshNotesContainer(container);
    return path;
}

void openDemoNote(QmlHarness &ui)
{
    // openNote is not awaited; the title item appearing is what tells this function that the
    // reading pane has been built.
    runDetached(openNote(ui.container(), kDemoNote, {kDemoNote}));
    if (!waitUntil([&] { return ui.find(QStringLiteral("readingPaneTitle")) != nullptr; }))
        qWarning("The demo note never opened");
    QTest::qWait(600);
    ui.settle();
}

void playerFixture(UiFixtureContext &context, const UiFixture &demo, bool expanded)
{
    // Both lambdas run after this function has returned, so they share a heap-held slot: the
    // factory below fills it when an engine is asked for, and the step reads it after playNote.
    // The slot only points at the engine; whoever called the factory owns it.
    auto engine = std::make_shared<FakeAudioEngine *>(nullptr);
    afterDemoWithHostedPrompts(context, demo, [engine, expanded](QmlHarness &ui) {
        const QString path = keepRecording(ui, 4096, 760'000);
        openDemoNote(ui);
        auto &player = ui.container().notifier(audioPlayerControllerProvider);
        // An empty slot means that the factory was never asked for an engine, so there would be
        // nothing to emit the signals below from.
        if (!syncWait(player.playNote(kDemoNote, QStringLiteral("A morning on the north shore"), path)) || !*engine) {
            qWarning("The player never loaded the demo recording");
            return;
        }
        // No real media plays, so the fake's signals are emitted by hand: 760,000 ms is 12 min 40
        // s, and 65,000 ms is 1 min 5 s.
        Q_EMIT(*engine)->durationChanged(760'000, true);
        Q_EMIT(*engine)->positionChanged(65'000);
        if (expanded) {
            player.setExpanded(true);
            player.cycleSpeed();
        }
        QTest::qWait(300);
        ui.settle();
    });
    context.overrides.push_back(audioEngineFactoryProvider.overrideWithValue(AudioEngineFactory([engine] {
        auto made = std::make_unique<FakeAudioEngine>();
        made->autoLoad = true;
        *engine = made.get();
        return made;
    })));
}

} // namespace

void playerMiniFixture(UiFixtureContext &context, const UiFixture &demo)
{
    playerFixture(context, demo, false);
}

void playerFullFixture(UiFixtureContext &context, const UiFixture &demo)
{
    playerFixture(context, demo, true);
}

void miniBarRecordingFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoWithHostedPrompts(context, demo, [](QmlHarness &ui) {
        QTest::qWait(300);
        ui.settle();
    });
    // The override brings the recording state with it, 125 s or 2 min 5 s in, so the step above
    // only has to wait for the drawing.
    auto capture = std::make_shared<FakeCaptureController>(
        CaptureState().copyWith({.stage = CaptureStage::recording, .elapsed = 125s}));
    context.overrides.push_back(
        captureControllerProvider.overrideWith([capture] { return std::shared_ptr<CaptureController>(capture); }));
}

void audioSectionBadgeFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoWithHostedPrompts(context, demo, [](QmlHarness &ui) {
        keepRecording(ui, 134'152'193, 754'000);
        // The backup runs (signed in), and this recording is over its per-file limit.
        ui.container().notifier(audioBackupControllerProvider).setState(AudioBackupStatus{AudioBackupPhase::idle});
        // The note is opened last, once the recording and the backup state that the badge depends
        // on are both in place.
        openDemoNote(ui);
        waitUntil([&] { return ui.find(QStringLiteral("audioSectionSkipBadge")) != nullptr; });
        QTest::qWait(300);
        ui.settle();
    });
}

void captureStatsFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoWithHostedPrompts(context, demo, [](QmlHarness &ui) {
        openDemoNote(ui);
        CaptureStats stats;
        stats.asrModel = QStringLiteral("base");
        stats.asrBackend = QStringLiteral("CPU");
        stats.formatModel = QStringLiteral("Qwen2.5 0.5B");
        stats.formatBackend = QStringLiteral("CPU");
        // The figures agree with each other: 187.2 s cut every 30 s gives six full segments and
        // one of 7.2 s, which makes seven.
        stats.audioSeconds = 187.2;
        stats.segmentCount = 7;
        stats.segmentTargetSeconds = 30;
        stats.transcriptChars = 2841;
        stats.transcriptionMs = 41'260;
        // One time for each of the seven segments; together they make the 41,260 ms of
        // transcriptionMs.
        stats.chunkMs = {5210, 6034, 5877, 6120, 5980, 6002, 6037};
        stats.tailDrainMs = 3'240;
        stats.structureMs = 12'480;
        stats.summarizeMs = 2'150;
        stats.outputChars = 2310;
        stats.totalMs = 19'800;
        stats.deviceModel = QStringLiteral("ThinkPad T14");
        stats.androidVersion = QStringLiteral("Debian GNU/Linux 12");
        stats.peakMemoryBytes = 812LL * 1048576;
        showCaptureStats(ui.container(), stats);
        // The panel slides in frame by frame; on a busy machine 600 ms of wall time is not enough.
        // A panel still sliding is shot as it stands.
        (void)QTest::qWaitFor(
            [&ui] {
                // Looked up again at each poll, since the panel may not exist yet at the first
                // ones.
                const QObject *panel = ui.findObject<QObject>(QStringLiteral("sideFlyout"));
                return panel && panel->property("progress").toReal() >= 1.0;
            },
            5000);
        ui.settle();
    });
}

} // namespace orvane::test
