// A capture that starts unloads the note player, so that a recording never plays over the
// microphone.

#include "capture_controller_fixture.h"

#include "features/player/audio_player_controller.h"
#include "platform/audio/audio_engine_provider.h"
#include "support/fake_audio_engine.h"

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

class AudioPlayerCapture : public CaptureControllerTest
{
};

// Plays a note first so that there is something to close. The closing is then checked twice: the
// player's state has no note id, and the engine received a stop.
TEST_F(AudioPlayerCapture, StartingARecordingClosesTheNotePlayer)
{
    // A borrowed pointer: the factory sets it and hands the ownership to its caller. It stays null
    // until an engine is asked for, hence the ASSERT before its use below.
    FakeAudioEngine *engine = nullptr;
    start({audioEngineFactoryProvider.overrideWithValue(AudioEngineFactory([&engine] {
        auto made = std::make_unique<FakeAudioEngine>();
        made->autoLoad = true;
        engine = made.get();
        return std::unique_ptr<AudioEngine>(std::move(made));
    }))});
    auto &player = container->notifier(audioPlayerControllerProvider);
    ASSERT_TRUE(syncWait(player.playNote(u"n1"_s, u"Walk"_s, path(u"walk.m4a"_s))));
    ASSERT_TRUE(container->read(audioPlayerControllerProvider).playing);

    begin();
    EXPECT_EQ(state().stage, CaptureStage::recording);
    EXPECT_FALSE(container->read(audioPlayerControllerProvider).id);
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->calls.contains(u"stop"_s));
}

} // namespace
