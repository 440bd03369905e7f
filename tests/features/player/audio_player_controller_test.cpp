/*
 * Exercises the audio player controller against a fake engine, so no sound is played. The
 * controller lives in a provider container whose engine factory hands out the fake, and the tests
 * keep a raw pointer to it, which stays null until the first play. A play that loads a recording
 * is suspended until the fake answers, so a test starts it, answers that load by its index and
 * only then waits for the result. Signals emitted on the fake stand for the engine's reports. The
 * checks compare the published state and the ordered list of engine calls.
 */
#include "features/player/audio_player_controller.h"
#include "support/fake_audio_engine.h"
#include "support/sync_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

class AudioPlayer : public ::testing::Test
{
protected:
    AudioPlayer()
        : container({audioEngineFactoryProvider.overrideWithValue(AudioEngineFactory([this] {
              ++enginesMade;
              auto made = std::make_unique<FakeAudioEngine>();
              // Ownership passes to the caller, so this pointer is good only while the engine made
              // here is alive.
              engine = made.get();
              return made;
          }))})
    {
    }

    AudioPlayerController &player() { return container.notifier(audioPlayerControllerProvider); }
    AudioPlayerState state() { return container.read(audioPlayerControllerProvider); }

    /// Starts playNote and leaves it waiting for the engine's answer.
    QCoro::Task<bool> startPlay(const QString &id, const QString &path, const QString &title = QStringLiteral("T"))
    {
        return player().playNote(id, title, path);
    }

    /// Loads `id` from `path` and lets the engine accept it.
    bool load(const QString &id, const QString &path)
    {
        auto playing = startPlay(id, path);
        // The load just started is the last source recorded, hence size minus one: index 0 for the
        // first load, 1 for the second. The answer must come before syncWait, as the task cannot
        // finish without it.
        engine->answer(int(engine->sources.size()) - 1, FakeAudioEngine::Outcome::loaded);
        return syncWait(std::move(playing));
    }

    // These two are declared before the container, so they are initialised before the factory can
    // write to them and are destroyed after it.
    int enginesMade = 0;
    FakeAudioEngine *engine = nullptr;
    ProviderContainer container;
};

TEST_F(AudioPlayer, MakesTheEngineOnTheFirstPlayAndLoadsPausedThenAppliesTheRateAndPlays)
{
    EXPECT_EQ(state(), AudioPlayerState{});
    // Reading the state alone must not create an engine.
    EXPECT_EQ(enginesMade, 0);

    ASSERT_TRUE(load(QStringLiteral("n1"), QStringLiteral("/tmp/a.m4a")));
    EXPECT_EQ(enginesMade, 1);
    // Play comes last, so the recording starts at the chosen rate.
    EXPECT_EQ(engine->calls, (QStringList{"source", "speed 1", "play"}));
    EXPECT_EQ(engine->sources, (std::vector<QString>{QStringLiteral("/tmp/a.m4a")}));
    const AudioPlayerState loaded = state();
    EXPECT_EQ(loaded.id, QStringLiteral("n1"));
    EXPECT_EQ(loaded.title, QStringLiteral("T"));
    EXPECT_TRUE(loaded.playing);
}

TEST_F(AudioPlayer, EngineReportsArePublished)
{
    ASSERT_TRUE(load(QStringLiteral("n1"), QStringLiteral("/tmp/a.m4a")));
    Q_EMIT engine->durationChanged(90'000, true);
    Q_EMIT engine->positionChanged(12'500);
    Q_EMIT engine->durationChanged(0, false); // an unknown duration keeps the one reported
    engine->setPlaying(false);
    EXPECT_EQ(state().duration, 90'000ms);
    EXPECT_EQ(state().position, 12'500ms);
    EXPECT_FALSE(state().playing);
}

TEST_F(AudioPlayer, AFinishedRecordingRestsPausedAtItsStartStillLoaded)
{
    ASSERT_TRUE(load(QStringLiteral("n1"), QStringLiteral("/tmp/a.m4a")));
    Q_EMIT engine->durationChanged(5'000, true);
    Q_EMIT engine->positionChanged(5'000);
    engine->calls.clear();

    Q_EMIT engine->processingStateChanged(AudioProcessingState::completed);
    Q_EMIT engine->processingStateChanged(AudioProcessingState::completed); // a repeat is not a change

    // Two completed reports give a single pause and seek, and the position goes from 5'000 back to
    // 0.
    EXPECT_EQ(engine->calls, (QStringList{"pause", "seek 0"}));
    EXPECT_EQ(state().id, QStringLiteral("n1"));
    EXPECT_FALSE(state().playing);
    EXPECT_EQ(state().position, 0ms);
}

TEST_F(AudioPlayer, PlayingTheLoadedNoteAgainResumesWithoutReloading)
{
    ASSERT_TRUE(load(QStringLiteral("n1"), QStringLiteral("/tmp/a.m4a")));
    Q_EMIT engine->positionChanged(42'000);
    player().togglePlay();
    engine->calls.clear();

    // No answer is given to the engine here: the note is already loaded, so the task ends without
    // a new load.
    EXPECT_TRUE(syncWait(startPlay(QStringLiteral("n1"), QStringLiteral("/tmp/a.m4a"))));
    EXPECT_EQ(engine->calls, QStringList{"play"});
    EXPECT_EQ(state().position, 42'000ms);
    EXPECT_EQ(engine->sources.size(), 1u);
}

TEST_F(AudioPlayer, AnotherNoteKeepsTheRateAndTheExpandedChoice)
{
    ASSERT_TRUE(load(QStringLiteral("n1"), QStringLiteral("/tmp/a.m4a")));
    player().cycleSpeed();
    player().setExpanded(true);
    Q_EMIT engine->positionChanged(42'000);
    engine->calls.clear();

    ASSERT_TRUE(load(QStringLiteral("n2"), QStringLiteral("/tmp/b.m4a")));
    // The rate is applied again after the new source, here the 1.25 reached by one step from 1.
    // The position belongs to the recording and starts over at 0.
    EXPECT_EQ(engine->calls, (QStringList{"source", "speed 1.25", "play"}));
    const AudioPlayerState next = state();
    EXPECT_EQ(next.id, QStringLiteral("n2"));
    EXPECT_TRUE(next.expanded);
    EXPECT_EQ(next.speed, 1.25);
    EXPECT_EQ(next.position, 0ms);
    EXPECT_EQ(enginesMade, 1);
}

TEST_F(AudioPlayer, AFailedLoadClosesThePlayerAndAnswersFalse)
{
    auto playing = startPlay(QStringLiteral("n1"), QStringLiteral("/tmp/broken.m4a"));
    // Expanded while the load is pending, so the comparison with a default state also shows that a
    // failure undoes this choice.
    player().setExpanded(true);
    engine->answer(0, FakeAudioEngine::Outcome::failed);
    EXPECT_FALSE(syncWait(std::move(playing)));
    EXPECT_EQ(state(), AudioPlayerState{});
    EXPECT_TRUE(engine->calls.contains(QStringLiteral("stop")));
}

TEST_F(AudioPlayer, StaleOrInterruptedFailuresAreIgnored)
{
    // The first note's load fails only after the second note was loaded: the second stays.
    auto first = startPlay(QStringLiteral("n1"), QStringLiteral("/tmp/a.m4a"));
    // Both loads are now pending, and the answers below arrive in reverse order, chosen by load
    // index.
    auto second = startPlay(QStringLiteral("n2"), QStringLiteral("/tmp/b.m4a"));
    engine->answer(1, FakeAudioEngine::Outcome::loaded);
    engine->answer(0, FakeAudioEngine::Outcome::failed);
    // The first play answers true although its load failed, because another note had taken its
    // place by then.
    EXPECT_TRUE(syncWait(std::move(first)));
    EXPECT_TRUE(syncWait(std::move(second)));
    EXPECT_EQ(state().id, QStringLiteral("n2"));

    // An interruption of the loaded note's own load is not a failure.
    auto third = startPlay(QStringLiteral("n3"), QStringLiteral("/tmp/c.m4a"));
    engine->answer(2, FakeAudioEngine::Outcome::interrupted);
    EXPECT_TRUE(syncWait(std::move(third)));
    EXPECT_EQ(state().id, QStringLiteral("n3"));
}

TEST_F(AudioPlayer, SeeksAreHeldWithinTheRecording)
{
    ASSERT_TRUE(load(QStringLiteral("n1"), QStringLiteral("/tmp/a.m4a")));
    struct Case {
        std::chrono::milliseconds duration, position, delta, expected;
    };
    // The target is position plus delta, held between zero and the duration: 2'000 - 5'000 is
    // raised to 0, and 50'000 + 30'000 is lowered to 60'000.
    const Case cases[] = {
        {60'000ms, 2'000ms, -5'000ms, 0ms},
        {60'000ms, 50'000ms, 30'000ms, 60'000ms},
        {60'000ms, 10'000ms, 30'000ms, 40'000ms},
        {0ms, 10'000ms, 60'000ms, 70'000ms}, // the length is not known yet: no upper limit
    };
    for (const Case &c : cases) {
        // Reported as known even for 0, so that the last case replaces the earlier 60'000; a
        // report marked unknown would leave that length in force.
        Q_EMIT engine->durationChanged(c.duration.count(), true);
        Q_EMIT engine->positionChanged(c.position.count());
        engine->calls.clear();
        player().seekBy(c.delta);
        EXPECT_EQ(state().position, c.expected) << c.delta.count();
        EXPECT_EQ(engine->calls, QStringList{QStringLiteral("seek %1").arg(c.expected.count())});
    }
}

TEST_F(AudioPlayer, TogglingAtTheEndStartsAgainFromZero)
{
    ASSERT_TRUE(load(QStringLiteral("n1"), QStringLiteral("/tmp/a.m4a")));
    // Pause first, so that the toggle under test is one that starts playback.
    player().togglePlay();
    EXPECT_FALSE(state().playing);
    Q_EMIT engine->durationChanged(5'000, true);
    Q_EMIT engine->positionChanged(5'000);
    engine->calls.clear();

    player().togglePlay();
    // The seek has to precede the play, since the position already equals the duration of 5'000.
    EXPECT_EQ(engine->calls, (QStringList{"seek 0", "play"}));
    EXPECT_TRUE(state().playing);
    EXPECT_EQ(state().position, 0ms);
}

TEST_F(AudioPlayer, TheRateCyclesBackToOneAndAStrayRateFallsBackToOne)
{
    QList<double> seen;
    // Five steps make a full round from the initial rate of 1: after 2.0 the cycle wraps to 0.75.
    // It works with nothing loaded.
    for (int i = 0; i < 5; ++i) {
        player().cycleSpeed();
        seen << state().speed;
    }
    EXPECT_EQ(seen, (QList<double>{1.25, 1.5, 2.0, 0.75, 1.0}));
    // 1.1 is not one of the cycle's rates, so it has no successor and the result is 1.0.
    EXPECT_EQ(nextPlayerSpeed(1.1), 1.0);
}

TEST_F(AudioPlayer, CloseUnloadsResetsTheRateAndSwallowsEngineErrors)
{
    player().close(); // nothing loaded and no engine yet: nothing to do
    EXPECT_EQ(enginesMade, 0);

    ASSERT_TRUE(load(QStringLiteral("n1"), QStringLiteral("/tmp/a.m4a")));
    player().cycleSpeed();
    player().setExpanded(true);
    // The engine's stop now throws, and close must still reset the state without letting the
    // exception out.
    engine->stopThrows = true;
    player().close();
    EXPECT_EQ(state(), AudioPlayerState{});

    engine->calls.clear();
    ASSERT_TRUE(load(QStringLiteral("n1"), QStringLiteral("/tmp/a.m4a")));
    // Closing dropped the 1.25 chosen before, unlike a switch to another note, which keeps it.
    EXPECT_EQ(engine->calls, (QStringList{"source", "speed 1", "play"}));
    EXPECT_FALSE(state().expanded);
}

} // namespace
