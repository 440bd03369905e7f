// The download controller at its edges, over the real model service with a model store double
// whose downloads the test lets go: a failure that arrives after a stop, a waiting request taken
// up afresh, retries, what a stop leaves behind, and deletions asked for while a download runs.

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

// A store whose connection drops once `gate` lets it go, whatever the cancel token says.
QCoro::Task<void> droppingDownload(std::shared_ptr<Completion> gate, DownloadProgress onProgress)
{
    // Reported before the wait, so a test can tell from the progress that the download has really
    // begun before it stops it.
    onProgress(0.3);
    auto waiting = Completion::wait(gate);
    co_await waiting;
    throw ModelStoreException(u"Network unreachable"_s);
}

// Sets the flag only once the deletion has finished, so a test can watch for it without blocking.
// QCoro tasks start at once, so the deletion is asked for during the call. Both pointers are used
// after suspension and must outlive the coroutine.
QCoro::Task<void> deleteSpeechModel(ModelDownloadController *controller, bool *deleted)
{
    auto removing = controller->deleteTranscriptModels();
    co_await removing;
    *deleted = true;
}

// Holds the bed, the preferences and the provider container for one test. SetUp makes only the
// bed; each test calls open itself, so that it can change the environment first.
class ModelDownloadControllerEdges : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        bed = std::make_unique<ModelTestBed>(dir());
    }
    void TearDown() override
    {
        // The container goes first because its providers work on the environment that came from
        // the bed.
        container.reset();
        bed.reset();
    }
    /// Starts the container over `environment` (the bed's when none is given).
    void open(std::optional<ModelEnvironment> environment = std::nullopt)
    {
        // The live preview starts switched off, and no language model is stored, so selected() is
        // empty and the default, e2b, is in effect.
        preferences = std::make_shared<InMemoryPreferences>(QVariantMap{{u"capture_streaming_preview"_s, false}});
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(preferences),
            modelEnvironmentProvider.overrideWithValue(environment.value_or(bed->environment())),
        });
        // Reads the settings once and lets queued events run, so that they are settled before a
        // test makes its first choice.
        static_cast<void>(container->read(captureSettingsProvider));
        QCoreApplication::processEvents();
    }

    ModelDownloadController &controller() { return container->notifier(modelDownloadControllerProvider); }
    ModelDownloadState state() { return container->read(modelDownloadControllerProvider); }
    CaptureSettingsController &settings() { return container->notifier(captureSettingsProvider).controller(); }
    std::optional<LlmModel> selected() { return container->read(captureSettingsProvider).selectedLlm; }
    void choose(std::optional<LlmModel> model)
    {
        settings().setSelectedLlm(model);
        QCoreApplication::processEvents();
    }
    // The user picks `model`; the download then starts for it, remembering the earlier choice.
    void chooseAndDownload(LlmModel model)
    {
        // Must be read before choose, or the request would remember the new model as the one to go
        // back to.
        const auto previous = selected();
        choose(model);
        controller().downloadLanguageModel(previous);
    }
    bool ended() { return test::waitUntil([&] { return !controller().isRunning(); }); }

    std::unique_ptr<ModelTestBed> bed;
    std::shared_ptr<InMemoryPreferences> preferences;
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(ModelDownloadControllerEdges, AFailureThatArrivesAfterTheStopEndsCanceledNotFailed)
{
    auto gate = std::make_shared<Completion>();
    ModelEnvironment environment = bed->environment();
    // A plain lambda that hands over to the coroutine. The gate is passed by value into the
    // coroutine's frame, so it stays alive while the download is suspended.
    environment.download = [gate](QString, DownloadProgress onProgress, QString, DownloadCancelToken, QString) {
        return droppingDownload(gate, std::move(onProgress));
    };
    open(environment);
    ScopedFakeTime time;

    chooseAndDownload(LlmModel::e4b);
    // Stops the download only after it has reported progress, so the run is under way and there is
    // a progress value to clear.
    ASSERT_TRUE(test::waitUntil([&] { return state().progress == 0.3; }));
    controller().cancelLanguageDownload();
    // Lets the download throw its network error now, after the stop was asked for. The run must
    // count as canceled, although what ended it was an exception.
    gate->complete();
    ASSERT_TRUE(ended());

    ModelDownloadState canceled;
    canceled.status = ModelDownloadStatus::canceled;
    EXPECT_EQ(state(), canceled) << "progress, stage, error and model cleared";
    EXPECT_EQ(selected(), std::nullopt) << "the choice went back";
    // The canceled notice stays for 4 s on the fake clock, then the state is back to its default.
    time.advance(4s);
    EXPECT_EQ(state(), ModelDownloadState());
}

TEST_F(ModelDownloadControllerEdges, AWaitingLanguageModelRequestFetchesTheModelInEffectWhenItStarts)
{
    open();
    bed->downloadGate = std::make_shared<Completion>();
    // Holds the slot at the speech model, so the e4b request that follows has to wait.
    controller().download();
    chooseAndDownload(LlmModel::e4b);
    EXPECT_EQ(state().queuedLlm, LlmModel::e4b);

    // The user settles on another model before the waiting request's turn.
    choose(LlmModel::minicpm);
    bed->passDownloadGate(); // the speech model
    ASSERT_TRUE(test::waitUntil([&] { return state().stage == u"Language model"_s; }));
    bed->passDownloadGate(); // the default language model; the waiting request starts
    // A download of all models leaves llm empty, so a value here means that the waiting request
    // has started. It reads the choice at that moment and gets minicpm, not the e4b it was queued
    // with.
    ASSERT_TRUE(test::waitUntil([&] { return state().llm.has_value(); }));
    EXPECT_EQ(state().llm, LlmModel::minicpm);
    EXPECT_EQ(state().queuedLabel, std::nullopt);
    bed->openDownloadGate();
    ASSERT_TRUE(ended());
    EXPECT_TRUE(QFileInfo::exists(bed->llmPath(LlmModel::minicpm)));
    EXPECT_FALSE(QFileInfo::exists(bed->llmPath(LlmModel::e4b)));
}

TEST_F(ModelDownloadControllerEdges, RetryRepeatsTheLastRequestThatRanAndKeepsItsFirstPreviousSelection)
{
    open();
    // Nothing remembered: retry fetches every model.
    controller().retry();
    ASSERT_TRUE(ended());
    EXPECT_TRUE(bed->calls.contains(u"download ggml-base.bin"_s));
    EXPECT_EQ(state(), ModelDownloadState());

    // Fails one download only, so the retry further down gets through without this being cleared.
    bed->failNextDownloadWith = 500;
    chooseAndDownload(LlmModel::e4b); // chosen over the default, which stays unselected
    ASSERT_TRUE(ended());
    EXPECT_EQ(state().status, ModelDownloadStatus::error);
    EXPECT_EQ(state().llm, LlmModel::e4b) << "a failure keeps what was running";

    // A queued request that was dropped never ran: it does not become the one to retry.
    bed->calls.clear();
    bed->downloadGate = std::make_shared<Completion>();
    controller().retry();
    EXPECT_EQ(state().llm, LlmModel::e4b);
    controller().downloadTranscriptModels();
    // The waiting request has to go before the stop. Left in the slot, it would start as soon as
    // the stopped run ended, and the state would not stay canceled.
    controller().cancelQueuedDownload();
    controller().cancelLanguageDownload();
    bed->openDownloadGate();
    ASSERT_TRUE(ended());
    EXPECT_EQ(state().status, ModelDownloadStatus::canceled);
    // At the retry e4b was still the choice. Going back to none shows that the request kept the
    // selection remembered when it was first made.
    EXPECT_EQ(selected(), std::nullopt) << "the retried request restores the first previous selection";

    choose(LlmModel::minicpm);
    bed->calls.clear();
    // The last request that ran was for a language model, so this one is too, but it takes the
    // model chosen now: one download, minicpm, and neither e4b nor the speech model.
    controller().retry();
    ASSERT_TRUE(ended());
    EXPECT_EQ(bed->calls.filter(u"download "_s), QStringList{u"download MiniCPM5-1B.gguf"_s})
        << "the language model in effect then, not the speech model";
}

TEST_F(ModelDownloadControllerEdges, OnlyALanguageModelDownloadCanBeStopped)
{
    open();
    bed->downloadGate = std::make_shared<Completion>();
    controller().download();
    EXPECT_FALSE(state().isCancellable()) << "all models include the language model, but not stoppably";
    // Has no effect here: the run goes on to fetch e2b and ends in the default state, not
    // canceled.
    controller().cancelLanguageDownload();
    bed->openDownloadGate();
    ASSERT_TRUE(ended());
    EXPECT_EQ(state(), ModelDownloadState());
    EXPECT_TRUE(QFileInfo::exists(bed->llmPath(LlmModel::e2b)));

    // The earlier gate is open for good, so holding the next download needs a new one.
    bed->downloadGate = std::make_shared<Completion>();
    chooseAndDownload(LlmModel::e4b);
    EXPECT_TRUE(state().isCancellable());
    bed->openDownloadGate();
    ASSERT_TRUE(ended());
}

TEST_F(ModelDownloadControllerEdges, ADeletionAskedDuringADownloadWaitsForItAndTheWaitingRequest)
{
    open();
    bed->downloadGate = std::make_shared<Completion>();
    controller().downloadTranscriptModels();
    // Takes the waiting slot. The deletion below is asked for while one run is active and another
    // is queued, and must wait for both.
    controller().download();
    bool deleted = false;
    auto deleting = deleteSpeechModel(&controller(), &deleted);

    bed->passDownloadGate(); // the speech model; then the waiting request runs
    // An empty label together with a running controller means that the second request has left the
    // queue and is now the active run.
    ASSERT_TRUE(test::waitUntil([&] { return state().queuedLabel == std::nullopt && controller().isRunning(); }));
    // Gives a deletion that came too early the chance to show itself before the flag is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(state().status, ModelDownloadStatus::downloading) << "never idle while a run goes on";

    bed->openDownloadGate();
    ASSERT_TRUE(test::waitUntil([&] { return deleted; }));
    // The second run wants the speech model too, so deleting between the runs would have made it
    // fetch that file again. Only the speech model goes; e2b stays.
    EXPECT_FALSE(QFileInfo::exists(ModelTestBed::speechModelPath(u"base"_s))) << "deleted after the download";
    EXPECT_TRUE(QFileInfo::exists(bed->llmPath(LlmModel::e2b)));
    EXPECT_EQ(state(), ModelDownloadState());
    EXPECT_FALSE(syncWait(container->readFuture(transcriptModelsAvailableProvider)));
}

} // namespace
