// The note's audio section restoring a recording that only the account's backup still holds: on
// the real account service a restore plays at once; on the raw test server a refused download
// leaves the retry line and a pill that tries again.

#include "backup_test_support.h"

#include "features/notes/audio_section_model.h"
#include "features/player/audio_player_controller.h"
#include "platform/audio/audio_engine_provider.h"
#include "support/fake_audio_engine.h"
#include "support/ui/toast_recorder.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// The tests drive AudioSectionModel as the note page would and read back its label, download flags
// and local path. A download asks for the note's backup and, once the file is in place, hands it
// to the player, whose engine is replaced by a FakeAudioEngine that notes its sources.
// scriptPlayer has to run before the player is first used, and section returns a model only after
// its lookup of the local file has settled or timed out.
class AudioSectionRestore : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        // The QML engine normally makes this call; no QML is loaded here, so the test makes it.
        toastHost.componentComplete();
    }

    /// Plays through a scripted engine that loads at once.
    void scriptPlayer(AccountDevice &on)
    {
        // The player owns the engine and the fixture keeps only a raw pointer to look at. The
        // pointer stays null until the factory runs, which is how the second test proves that
        // nothing was played.
        on.container.addOverride(audioEngineFactoryProvider.overrideWithValue(AudioEngineFactory([this] {
            auto made = std::make_unique<FakeAudioEngine>();
            made->autoLoad = true;
            engine = made.get();
            return std::unique_ptr<AudioEngine>(std::move(made));
        })));
    }

    std::unique_ptr<AudioSectionModel> section(AccountDevice &on, const Note &note)
    {
        auto model = std::make_unique<AudioSectionModel>();
        model->start(on.container);
        model->setNote(note);
        // An EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(spinUntil([&] { return model->resolved(); }));
        return model;
    }

    ToastService toastHost;
    ToastRecorder toasts;
    FakeAudioEngine *engine = nullptr;
};

TEST_F(AudioSectionRestore, ARestoredRecordingPlaysAtOnce)
{
    AccountDevice &on = onService();
    scriptPlayer(on);
    const QString id = recordedNote(6000);
    startAudio(on);
    ASSERT_TRUE(waitFor(audioPhases, AudioBackupPhase::idle, 3));
    ASSERT_TRUE(backupIdOf(id));
    const Note note = noteOf(id);
    // Removed only after the upload has finished, leaving the account with the only copy. The note
    // still names the old path.
    QFile::remove(*note.audioPath);

    auto model = section(on, note);
    ASSERT_TRUE(model->shown());
    EXPECT_EQ(model->label(), u"Download recording"_s);

    // The task is kept and awaited further down, so that the state during the download can be
    // checked.
    auto restoring = model->download();
    EXPECT_TRUE(model->downloading());
    EXPECT_EQ(model->label(), u"Downloading\u2026"_s);
    EXPECT_EQ(model->trailing(), QString());
    syncWait(std::move(restoring));

    EXPECT_FALSE(model->downloading());
    EXPECT_FALSE(model->downloadFailed());
    EXPECT_EQ(model->label(), u"Play recording"_s);
    ASSERT_TRUE(model->localPath());
    // The size matches the clear recording, so what was put in place is the decrypted file.
    EXPECT_EQ(QFileInfo(*model->localPath()).size(), 6000);
    ASSERT_NE(engine, nullptr);
    // Exactly one source: the restored file was loaded once and nothing was tried before it.
    EXPECT_EQ(engine->sources, std::vector<QString>{*model->localPath()});
    const AudioPlayerState player = on.container.read(audioPlayerControllerProvider);
    EXPECT_EQ(player.id, id);
    EXPECT_TRUE(player.playing);
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(AudioSectionRestore, AFailedDownloadShowsTheRetryLineAndThePillTriesAgain)
{
    RawHttpServer server;
    server.answer("GET", "/orvane/audio/backup", {.body = R"({"items":[]})"});
    server.answer("GET", "/orvane/audio/backup/ab_9",
                  {.status = 500, .reason = "Internal Server Error", .body = R"({"error":"internal"})"});
    AccountDevice &on = onRaw(server);
    scriptPlayer(on);
    const QString id = uuid();
    // The path names a file that was never written, so the backup id is all the model has to offer
    // a download from.
    addNote(id, {.audioPath = audioDir() + u"/gone.m4a"_s, .audioBackupId = u"ab_9"_s});
    AudioBackupController &controller = startAudio(on);
    ASSERT_TRUE(spinUntil([&] { return controller.hasService(); }));

    auto model = section(on, noteOf(id));
    ASSERT_EQ(model->label(), u"Download recording"_s);
    // The refused download ends normally and is reported through downloadFailed, not as an
    // exception.
    syncWait(model->download());
    EXPECT_TRUE(model->downloadFailed());
    EXPECT_FALSE(model->downloading());
    EXPECT_EQ(model->label(), u"Download recording"_s);
    EXPECT_EQ(engine, nullptr) << "nothing was played";
    EXPECT_TRUE(toasts.messages().isEmpty()) << "the failure shows under the pill, not as a toast";

    // The count is taken as a baseline, so the check below measures the retry alone.
    const int before = server.count("GET", "/orvane/audio/backup/ab_9");
    // After a failure the pill's action is the download again. Its end is watched through
    // downloading().
    model->activate();
    EXPECT_TRUE(model->downloading());
    EXPECT_FALSE(model->downloadFailed()) << "a retry clears the line while it runs";
    ASSERT_TRUE(spinUntil([&] { return !model->downloading(); }));
    // One press makes one request, with no silent repeats behind it.
    EXPECT_EQ(server.count("GET", "/orvane/audio/backup/ab_9"), before + 1);
    EXPECT_TRUE(model->downloadFailed());
}

} // namespace
} // namespace orvane::test
