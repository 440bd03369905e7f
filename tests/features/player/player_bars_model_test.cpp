/*
 * Drives the player bars through the real player controller, with a fake engine in place of sound.
 * The fixture's factory override hands that engine to the container and keeps a raw pointer to it.
 * Tests call load to bring in a note, then emit the engine's duration and position signals and
 * read the bars' texts and values. In the other direction they work the bars and read the calls
 * the engine recorded.
 */
#include "features/player/audio_player_controller.h"
#include "features/player/player_bars_model.h"
#include "support/fake_audio_engine.h"
#include "support/sync_wait.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

class PlayerBars : public ::testing::Test
{
protected:
    PlayerBars()
        : container({audioEngineFactoryProvider.overrideWithValue(AudioEngineFactory([this] {
              // The returned unique_ptr carries ownership away, so the fixture only borrows the
              // engine. The pointer is null until the factory runs, which happens at the latest
              // inside load.
              auto made = std::make_unique<FakeAudioEngine>();
              engine = made.get();
              return made;
          }))})
    {
        bars.start(container);
    }

    void load(const QString &title, qint64 durationMs)
    {
        const int load = ++loads;
        auto playing = container.notifier(audioPlayerControllerProvider)
                           .playNote(QStringLiteral("n%1").arg(load), title, QStringLiteral("/tmp/%1.m4a").arg(load));
        // The answer goes to the newest source by index, so playNote must have reached the engine
        // by now. Waiting on the task before this line would leave the load unanswered.
        engine->answer(int(engine->sources.size()) - 1, FakeAudioEngine::Outcome::loaded);
        ASSERT_TRUE(syncWait(std::move(playing)));
        Q_EMIT engine->durationChanged(durationMs, true);
    }

    int loads = 0;
    FakeAudioEngine *engine = nullptr;
    ProviderContainer container;
    // Declared after the container, so it is destroyed first, while the container it was started
    // on still exists.
    PlayerBarsModel bars;
};

TEST(PlayerBarsSpeed, LabelsWriteTheShortestRate)
{
    const std::pair<double, const char *> cases[] = {
        {1.0, "1\u00D7"}, {1.25, "1.25\u00D7"}, {1.5, "1.5\u00D7"}, {2.0, "2\u00D7"}, {0.75, "0.75\u00D7"}};
    for (const auto &[speed, label] : cases)
        EXPECT_EQ(formatPlayerSpeed(speed), QString::fromUtf8(label)) << speed;
}

TEST_F(PlayerBars, ShowTheTitleTimesAndLineOfTheLoadedNote)
{
    EXPECT_FALSE(bars.shown());
    load(QString(), 0);
    EXPECT_TRUE(bars.shown());
    EXPECT_EQ(bars.title(), QStringLiteral("Recording"));
    // The length is not known yet: an empty line, a slider of 0..1, and zero times.
    EXPECT_EQ(bars.progress(), 0.0);
    EXPECT_EQ(bars.sliderMax(), 1.0);
    EXPECT_EQ(bars.timesText(), QStringLiteral("00:00 / 00:00"));

    Q_EMIT engine->durationChanged(760'000, true);
    Q_EMIT engine->positionChanged(65'000);
    // 65 000 ms is 1 min 5 s and 760 000 ms is 12 min 40 s. Hours appear only from a longer
    // length, as the 3 723 s below show.
    EXPECT_EQ(bars.timesText(), QStringLiteral("01:05 / 12:40"));
    EXPECT_NEAR(bars.progress(), 65.0 / 760.0, 1e-9);

    Q_EMIT engine->durationChanged(3'723'000, true);
    EXPECT_EQ(bars.durationText(), QStringLiteral("1:02:03"));
}

TEST_F(PlayerBars, DraggingMovesTheTimeButNotPlaybackUntilReleased)
{
    load(QStringLiteral("Walk"), 120'000);
    Q_EMIT engine->positionChanged(10'000);
    engine->calls.clear();

    bars.beginDrag(20'000);
    bars.dragTo(90'400.6);
    Q_EMIT engine->positionChanged(11'000); // playback goes on under the finger
    EXPECT_TRUE(engine->calls.isEmpty());
    EXPECT_EQ(bars.sliderValue(), 90'400.6);
    EXPECT_EQ(bars.sliderTimeText(), QStringLiteral("01:30"));

    bars.endDrag();
    EXPECT_FALSE(bars.dragging());
    // Release sends a single seek, rounded to whole milliseconds: 90 400.6 becomes 90 401. The
    // slider then shows that target, not the 11 000 reported during the drag.
    EXPECT_EQ(engine->calls, QStringList{"seek 90401"});
    EXPECT_EQ(bars.sliderValue(), 90'401.0);
}

TEST_F(PlayerBars, TheRateButtonCyclesAndIsHighlightedAwayFromOne)
{
    load(QStringLiteral("Walk"), 120'000);
    QStringList labels;
    QList<bool> highlighted;
    for (int i = 0; i < 5; ++i) {
        bars.cycleSpeed();
        labels << bars.speedLabel();
        highlighted << bars.speedHighlighted();
    }
    EXPECT_EQ(labels, (QStringList{"1.25\u00D7", "1.5\u00D7", "2\u00D7", "0.75\u00D7", "1\u00D7"}));
    EXPECT_EQ(highlighted, (QList<bool>{true, true, true, true, false}));
}

TEST_F(PlayerBars, ClosingFromEitherBodyHidesThemAndTheNextNoteOpensSmallAtRateOne)
{
    for (const bool expanded : {false, true}) {
        load(QStringLiteral("Walk"), 120'000);
        bars.cycleSpeed();
        bars.setExpanded(expanded);
        bars.close();
        EXPECT_FALSE(bars.shown()) << expanded;

        load(QStringLiteral("Next"), 60'000);
        EXPECT_FALSE(bars.expanded());
        EXPECT_EQ(bars.speedLabel(), QStringLiteral("1\u00D7"));
        bars.close();
    }
}

} // namespace
