#include "features/player/audio_player_controller.h"
#include "platform/audio/mpv_audio_engine.h"
#include "support/media_tools.h"
#include "support/sync_wait.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// The player over libmpv with null output plays a real file to its end and rests at its start.
TEST(AudioPlayerMpv, PlaysAGeneratedSecondToItsEndAndRejectsAFileThatIsNoAudio)
{
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(makeTone(tone, 1.0), QString());
    const QString junk = dir.filePath(QStringLiteral("junk.m4a"));
    ASSERT_TRUE(writeFile(junk, QByteArray(4096, 'x')));

    ProviderContainer container({audioEngineFactoryProvider.overrideWithValue(AudioEngineFactory(
        [] { return createMpvAudioEngine({QStringLiteral("ao"), QStringLiteral("null")}); }))});
    auto &player = container.notifier(audioPlayerControllerProvider);
    const auto state = [&] { return container.read(audioPlayerControllerProvider); };

    auto playing = player.playNote(QStringLiteral("n1"), QStringLiteral("Tone"), tone);
    ASSERT_TRUE(syncWait(std::move(playing)));
    EXPECT_TRUE(waitUntil([&] { return state().playing; }));
    EXPECT_TRUE(waitUntil([&] { return state().duration > 900ms; }));
    EXPECT_LE(state().duration, 1100ms);
    // At the end it pauses and goes back to the start, still loaded.
    EXPECT_TRUE(waitUntil([&] { return !state().playing && state().position == 0ms; }, 10s));
    EXPECT_EQ(state().id, QStringLiteral("n1"));

    auto failing = player.playNote(QStringLiteral("n2"), QStringLiteral("Junk"), junk);
    EXPECT_FALSE(syncWait(std::move(failing)));
    EXPECT_EQ(state(), AudioPlayerState{});
}

} // namespace
