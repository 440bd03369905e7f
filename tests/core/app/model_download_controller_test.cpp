/*
 * Takes the download controller through its ordinary use, over the real model service and a test
 * bed that stands in for the model store and runtime. A test sets the bed's gate to hold a
 * download midway, makes further requests or cancels, then opens the gate and checks the state,
 * the files and the selected model. One request runs and at most one waits; a language model
 * request also carries the selection to restore if it is dropped. Settings, availability and
 * controller share one provider container, so a change in one is seen through the others.
 */
#include "core/app/model_download_controller.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/preferences_provider.h"
#include "core/pipeline/model_providers.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/time/fake_time.h"

#include "support/model_test_bed.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orvane;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using orvane::test::ModelTestBed;
using orvane::test::syncWait;

namespace {

// Builds the bed, preferences and container anew for each test, with no language model chosen, so
// that e2b is in effect, and the live preview off.
class ModelDownloadControllerTest : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        bed = std::make_unique<ModelTestBed>(dir());
        preferences = std::make_shared<InMemoryPreferences>(QVariantMap{{u"capture_streaming_preview"_s, false}});
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(preferences),
            modelEnvironmentProvider.overrideWithValue(bed->environment()),
        });
        // Loads the settings and lets queued events run before the test body, so that a later
        // change starts from settled values.
        static_cast<void>(container->read(captureSettingsProvider));
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The container is dropped before the bed, whose environment its providers use.
        container.reset();
        bed.reset();
    }

    ModelDownloadController &controller() { return container->notifier(modelDownloadControllerProvider); }
    ModelDownloadState state() { return container->read(modelDownloadControllerProvider); }
    CaptureSettingsController &settings() { return container->notifier(captureSettingsProvider).controller(); }
    // Empty means that the user has made no choice; the default model is then in effect but is not
    // reported here.
    std::optional<LlmModel> selected() { return container->read(captureSettingsProvider).selectedLlm; }
    // Reads the answer through the container, so a stale availability value would show up here.
    bool available(const FutureProvider<bool> &provider) { return syncWait(container->readFuture(provider)); }
    // The user picks `model`; the download then starts for it, remembering the earlier choice.
    void chooseAndDownload(LlmModel model)
    {
        // Taken before the setting changes; afterwards it would already be the new model, and a
        // cancel would restore nothing.
        const auto previous = selected();
        settings().setSelectedLlm(model);
        QCoreApplication::processEvents();
        controller().downloadLanguageModel(previous);
    }

    std::unique_ptr<ModelTestBed> bed;
    std::shared_ptr<InMemoryPreferences> preferences;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace

// One run is held at its first download while three requests compete for the single waiting slot.
// Each new request replaces the one before, and a replaced language model request puts its earlier
// selection back.
TEST_F(ModelDownloadControllerTest, RunsOneDownloadAtATimeAndTheLastRequestTakesTheSlot)
{
    EXPECT_EQ(state(), ModelDownloadState());
    EXPECT_FALSE(available(languageModelAvailableProvider));
    bed->downloadGate = std::make_shared<Completion>();
    controller().download();
    EXPECT_EQ(state().status, ModelDownloadStatus::downloading);
    EXPECT_EQ(state().stage, u"Transcription model"_s);
    // The bed reports half progress before it waits at the gate.
    EXPECT_EQ(state().progress, 0.5);

    settings().setSelectedLlm(LlmModel::e4b);
    QCoreApplication::processEvents();
    // Passes minicpm as the earlier choice although it was never selected. When it turns up as the
    // selection below, it can only have come from this request.
    controller().downloadLanguageModel(LlmModel::minicpm);
    EXPECT_EQ(state().queuedLabel, u"Language model"_s);
    EXPECT_EQ(state().queuedLlm, LlmModel::e4b);
    EXPECT_EQ(selected(), LlmModel::e4b);

    controller().downloadTranscriptModels();
    EXPECT_EQ(state().queuedLabel, u"Transcription models"_s);
    EXPECT_EQ(state().queuedLlm, std::nullopt);
    EXPECT_EQ(selected(), LlmModel::minicpm) << "the replaced language-model request gave its choice back";
    // The restored choice is written to the preferences as well, not just held in memory.
    EXPECT_EQ(preferences->getString(u"capture_llm_model"_s), u"minicpm"_s);

    controller().download();
    EXPECT_EQ(state().queuedLabel, u"AI models"_s);
    // The transcript request that was replaced carried no selection, so nothing changes this time.
    EXPECT_EQ(selected(), LlmModel::minicpm);

    // The running download goes on with the service it started with (e2b), then the queued one runs.
    bed->passDownloadGate();
    // The run moves from the speech model to its language model while the queue stays as it was.
    // llm stays empty because this is a download of all models, not of one chosen model.
    ASSERT_TRUE(test::waitUntil([&] { return state().stage == u"Language model"_s; }));
    EXPECT_EQ(state().llm, std::nullopt);
    EXPECT_EQ(state().queuedLabel, u"AI models"_s);
    bed->openDownloadGate();
    // Waits for both conditions, so that the moment between the first run and the queued one is
    // not taken for the end.
    ASSERT_TRUE(test::waitUntil([&] { return state().status == ModelDownloadStatus::idle && !controller().isRunning(); }));
    EXPECT_EQ(state().queuedLabel, std::nullopt);
    // Both runs ask for all models, but the second finds the speech model in place and fetches
    // only minicpm, the choice in effect when it started.
    EXPECT_EQ(bed->calls.filter(u"download ggml-base.bin"_s).size(), 1);
    EXPECT_TRUE(bed->calls.contains(u"download gemma-4-E2B-it.gguf"_s));
    EXPECT_TRUE(bed->calls.contains(u"download MiniCPM5-1B.gguf"_s));
    EXPECT_TRUE(available(modelsAvailableProvider)) << "the availability answers were refreshed";
}

TEST_F(ModelDownloadControllerTest, TranscriptDownloadTurnsTheLivePreviewOn)
{
    controller().downloadTranscriptModels();
    ASSERT_TRUE(test::waitUntil([&] { return !controller().isRunning(); }));
    EXPECT_EQ(state(), ModelDownloadState());
    // SetUp stored false for this setting, so the value must come from the finished download.
    EXPECT_TRUE(container->read(captureSettingsProvider).streamingPreview);
    EXPECT_TRUE(available(transcriptModelsAvailableProvider));
    // Only language models are installed into the runtime, so a speech download leaves this list
    // empty.
    EXPECT_TRUE(bed->runtime->installs().isEmpty());
}

TEST_F(ModelDownloadControllerTest, ACancelRestoresTheChoiceAndShowsCanceledForFourSecondsAfterTheLastCancel)
{
    ScopedFakeTime time;
    bed->downloadGate = std::make_shared<Completion>();
    chooseAndDownload(LlmModel::e4b);
    EXPECT_EQ(state().llm, LlmModel::e4b);
    controller().cancelLanguageDownload();
    bed->openDownloadGate();
    // Needs no wait: opening the gate resumes the held download and the run ends within that call.
    EXPECT_EQ(state().status, ModelDownloadStatus::canceled);
    EXPECT_EQ(selected(), std::nullopt);
    // There was no choice before, so the key is removed; an absent key stands for the default.
    EXPECT_FALSE(preferences->containsKey(u"capture_llm_model"_s));
    EXPECT_FALSE(QFileInfo::exists(bed->llmPath(LlmModel::e4b)));

    // The first cancel at 0 s would clear the notice at 4 s. The second one comes at 2 s and moves
    // the end to 6 s.
    time.advance(2s);
    bed->downloadGate = std::make_shared<Completion>();
    chooseAndDownload(LlmModel::minicpm);
    controller().cancelLanguageDownload();
    bed->openDownloadGate();
    EXPECT_EQ(state().status, ModelDownloadStatus::canceled);

    // Now at 4 s, when the first cancel's time is up. The next steps reach 5.999 s, still
    // canceled, and then 6 s, when the state turns idle.
    time.advance(2s);
    EXPECT_EQ(state().status, ModelDownloadStatus::canceled) << "the first cancel's 4 s do not end the second's";
    time.advance(1999ms);
    EXPECT_EQ(state().status, ModelDownloadStatus::canceled);
    time.advance(1ms);
    EXPECT_EQ(state().status, ModelDownloadStatus::idle);
}

TEST_F(ModelDownloadControllerTest, ACancelWithALanguageModelRequestWaitingLeavesTheChoiceToIt)
{
    bed->downloadGate = std::make_shared<Completion>();
    chooseAndDownload(LlmModel::e4b);
    // Waits behind e4b and remembers e4b as the earlier choice. Stopping e4b must not put back the
    // empty selection from before it, or the waiting request would fetch the default model
    // instead.
    chooseAndDownload(LlmModel::minicpm);
    EXPECT_EQ(state().queuedLlm, LlmModel::minicpm);

    controller().cancelLanguageDownload();
    bed->openDownloadGate(); // ends e4b's run; minicpm's starts and passes the gate
    ASSERT_TRUE(test::waitUntil([&] { return !controller().isRunning(); }));
    EXPECT_EQ(selected(), LlmModel::minicpm);
    EXPECT_TRUE(QFileInfo::exists(bed->llmPath(LlmModel::minicpm)));

    // Dropping a waiting language-model request gives its choice back.
    bed->downloadGate = std::make_shared<Completion>();
    controller().download();
    // The earlier choice is now minicpm, so dropping this request returns to it.
    chooseAndDownload(LlmModel::e2b);
    controller().cancelQueuedDownload();
    EXPECT_EQ(state().queuedLabel, std::nullopt);
    EXPECT_EQ(selected(), LlmModel::minicpm);
    bed->openDownloadGate();
    ASSERT_TRUE(test::waitUntil([&] { return !controller().isRunning(); }));
}

TEST_F(ModelDownloadControllerTest, AFailureIsShownAndRetryRepeatsTheDownloadOfAllModels)
{
    // Hits the first download of the run, the speech model, so the language model is not reached
    // and nothing is installed yet.
    bed->failNextDownloadWith = 503;
    controller().download();
    ASSERT_TRUE(test::waitUntil([&] { return !controller().isRunning(); }));
    EXPECT_EQ(state().status, ModelDownloadStatus::error);
    // Only the start is compared, because the rest of the message names what was being fetched.
    EXPECT_TRUE(state().error.startsWith(u"Download failed (HTTP 503) for "_s)) << state().error.toStdString();

    controller().retry();
    ASSERT_TRUE(test::waitUntil([&] { return !controller().isRunning(); }));
    EXPECT_EQ(state(), ModelDownloadState());
    EXPECT_TRUE(available(modelsAvailableProvider));
    // The single install comes from the retry.
    EXPECT_EQ(bed->runtime->installs().size(), 1);
}

TEST_F(ModelDownloadControllerTest, DeletionsReturnToIdleAndRefreshAvailability)
{
    ModelTestBed::writeSpeechModel(u"base"_s);
    bed->writeLlm(LlmModel::e2b);
    bed->writeLlm(LlmModel::e4b);
    // Registers e4b with the runtime as well, so that the deletion has both a file and an
    // installation to remove.
    bed->runtime->markInstalled(u"gemma-4-E4B-it.gguf"_s);
    EXPECT_TRUE(available(modelsAvailableProvider));
    EXPECT_EQ(syncWait(container->readFuture(installedLlmsProvider)).size(), 2);

    syncWait(controller().deleteLanguageModelFor(LlmModel::e4b));
    EXPECT_FALSE(QFileInfo::exists(bed->llmPath(LlmModel::e4b)));
    EXPECT_FALSE(syncWait(bed->runtime->isInstalled(u"gemma-4-E4B-it.gguf"_s)));
    EXPECT_EQ(syncWait(container->readFuture(installedLlmsProvider)), QList<LlmModel>{LlmModel::e2b});
    // e2b, the default in effect, is still there, so deleting another model does not make the
    // language model unavailable.
    EXPECT_TRUE(available(languageModelAvailableProvider));

    const auto service = container->read(modelServiceProvider);
    // Opens the model first. Without this the service would hold none, and the check that it was
    // closed would prove nothing.
    syncWait(service->ensureLoaded());
    syncWait(controller().deleteLanguageModelFor(LlmModel::e2b));
    EXPECT_FALSE(service->gemma()) << "the model in effect is closed first";
    EXPECT_FALSE(available(languageModelAvailableProvider));

    syncWait(controller().deleteTranscriptModels());
    EXPECT_FALSE(available(transcriptModelsAvailableProvider));
    EXPECT_EQ(state(), ModelDownloadState());
}
