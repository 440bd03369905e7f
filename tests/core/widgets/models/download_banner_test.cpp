// The model download banner: its texts for each state of the download controller, the bar, the
// close icon of a stoppable download, Retry, and the stop shown for 4 s before the banner goes.

#include "core/widgets/models/model_download_banner_model.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/preferences_provider.h"
#include "core/pipeline/model_providers.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/time/fake_time.h"

#include "support/model_test_bed.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/ui/fake_prompts.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvane;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a state by hand, so texts and flags can be checked with no download running. An empty
// stage stands for a download without a named model, and `llm` is what makes the state
// cancellable.
ModelDownloadState downloading(QString stage, double progress, std::optional<QString> queued = std::nullopt,
                               std::optional<LlmModel> llm = std::nullopt)
{
    ModelDownloadState state;
    state.status = ModelDownloadStatus::downloading;
    state.stage = std::move(stage);
    state.progress = progress;
    state.queuedLabel = std::move(queued);
    state.llm = llm;
    return state;
}

// Sets the error text whatever the status is. The expected headlines do not contain it, which
// shows that the HTTP detail stays out of the banner.
ModelDownloadState withStatus(ModelDownloadStatus status)
{
    ModelDownloadState state;
    state.status = status;
    state.error = u"Download failed (HTTP 503)"_s;
    return state;
}

TEST(DownloadBanner, TextsFollowTheState)
{
    struct Case {
        ModelDownloadState state;
        ModelDownloadBannerTexts texts;
    };
    // Percentages are rounded to the nearest whole number, so 0.374 gives 37% and 0.425 gives 43%.
    // Stage and queue names are lowercased whole, which turns "AI models" into "ai models"; the
    // headline for an empty stage is a fixed text and keeps its capitals.
    const Case cases[] = {
        {ModelDownloadState(), {u"idle"_s, {}, {}, {}}},
        {downloading({}, 0.0), {u"downloading"_s, u"Downloading AI models…"_s, u"0%"_s, {}}},
        {downloading(u"Language model"_s, 0.374),
         {u"downloading"_s, u"Downloading language model…"_s, u"37%"_s, {}}},
        {downloading(u"Transcription model"_s, 0.425, u"Language model"_s),
         {u"downloading"_s, u"Downloading transcription model…"_s, u"43%"_s, u"Then: language model"_s}},
        {downloading(u"Transcription model"_s, 1.0, u"AI models"_s),
         {u"downloading"_s, u"Downloading transcription model…"_s, u"100%"_s, u"Then: ai models"_s}},
        {withStatus(ModelDownloadStatus::error), {u"error"_s, u"Model download failed."_s, {}, {}}},
        {withStatus(ModelDownloadStatus::canceled), {u"canceled"_s, u"Download canceled."_s, {}, {}}},
    };
    for (const Case &c : cases) {
        // Compared field by field, so a failure names the text that differs.
        const ModelDownloadBannerTexts texts = modelDownloadBannerTexts(c.state);
        EXPECT_EQ(texts.status, c.texts.status);
        EXPECT_EQ(texts.headline, c.texts.headline);
        EXPECT_EQ(texts.percent, c.texts.percent);
        EXPECT_EQ(texts.queued, c.texts.queued);
    }
}

// Runs a real download controller against the test bed's environment, with preferences in memory
// and prompts that answer from a script. Tests either set the controller's state directly or start
// a download through the bed, then read what the banner made of it.
class DownloadBannerModel : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        bed = std::make_unique<test::ModelTestBed>(dir());
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
            modelEnvironmentProvider.overrideWithValue(bed->environment()),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
        });
        // Creates the settings and runs the events this queued before the banner starts, so late
        // settings changes do not mix with what a test counts.
        static_cast<void>(container->read(captureSettingsProvider));
        QCoreApplication::processEvents();
        banner_ = std::make_unique<ModelDownloadBannerModel>();
        banner_->start(*container);
    }
    void TearDown() override
    {
        // The banner was started on the container, and the container holds the bed's environment,
        // so they go in the reverse order of their creation.
        banner_.reset();
        container.reset();
        bed.reset();
    }
    ModelDownloadController &controller() { return container->notifier(modelDownloadControllerProvider); }
    // Waits for the controller to stop running, whether by success, failure or a stop; the result
    // tells whether it did.
    bool ended() { return test::waitUntil([&] { return !controller().isRunning(); }); }
    ModelDownloadBannerModel &banner() { return *banner_; }

    std::unique_ptr<test::ModelTestBed> bed;
    // Created with the fixture, as SetUp hands it to the container; both share it, so tests can
    // queue answers and read the questions.
    std::shared_ptr<test::FakePrompts> prompts = std::make_shared<test::FakePrompts>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ModelDownloadBannerModel> banner_;
};

TEST_F(DownloadBannerModel, TheBarMovesUntilTheFirstBytesAndOnlyALanguageModelDownloadHasTheCloseIcon)
{
    EXPECT_FALSE(banner().shown());
    QSignalSpy changes(&banner(), &ModelDownloadBannerModel::changed);
    controller().setState(downloading({}, 0.0));
    EXPECT_TRUE(banner().shown());
    EXPECT_TRUE(banner().indeterminate());
    EXPECT_FALSE(banner().cancellable());
    // Any progress above zero is enough to turn the moving bar into a measured one, here 1%.
    controller().setState(downloading(u"Transcription model"_s, 0.01));
    EXPECT_FALSE(banner().indeterminate());
    EXPECT_DOUBLE_EQ(banner().progress(), 0.01);
    // Two state changes, two signals: a change must be announced once.
    EXPECT_EQ(changes.count(), 2);

    // The model given as `llm` makes the difference here; the transcription download above had
    // none and could not be stopped.
    controller().setState(downloading(u"Language model"_s, 0.5, std::nullopt, LlmModel::e4b));
    EXPECT_TRUE(banner().cancellable());
    // The close icon asks first; only a confirmation stops the download.
    banner().cancel();
    ASSERT_EQ(prompts->confirms().size(), 1);
    EXPECT_EQ(prompts->confirms().at(0).title, u"Stop the download?"_s);
}

TEST_F(DownloadBannerModel, AStopShowsForFourSecondsThenTheBannerGoes)
{
    // Installed before the download starts, so the timer that hides the banner runs on this clock
    // and the test need not wait 4 real seconds.
    ScopedFakeTime time;
    // Holds the download open part-way, so the banner can be read at 50% before the stop.
    bed->downloadGate = std::make_shared<Completion>();
    // Read before the selection changes, since afterwards it would give the new model; the
    // controller is told which one was in use before.
    const auto previous = container->read(captureSettingsProvider).selectedLlm;
    container->notifier(captureSettingsProvider).controller().setSelectedLlm(LlmModel::e4b);
    QCoreApplication::processEvents();
    controller().downloadLanguageModel(previous);
    EXPECT_EQ(banner().headline(), u"Downloading language model…"_s);
    EXPECT_EQ(banner().percentText(), u"50%"_s);
    EXPECT_TRUE(banner().cancellable());

    // The answer has to be queued before cancel() asks for it.
    prompts->answerConfirm(true);
    banner().cancel();
    // The download is still waiting at the gate, so it must be opened for the controller to notice
    // the stop and end.
    bed->openDownloadGate();
    ASSERT_TRUE(ended());
    EXPECT_EQ(banner().headline(), u"Download canceled."_s);
    EXPECT_FALSE(banner().cancellable());
    // Checks both sides of the limit: still shown at 3999 ms, gone at 4000.
    time.advance(3999ms);
    EXPECT_TRUE(banner().shown());
    time.advance(1ms);
    EXPECT_FALSE(banner().shown());
}

TEST_F(DownloadBannerModel, RetryAfterAFailureDownloadsAgain)
{
    // Fails one download with this HTTP status; the retry below then goes through.
    bed->failNextDownloadWith = 503;
    controller().downloadTranscriptModels();
    ASSERT_TRUE(ended());
    EXPECT_EQ(banner().status(), u"error"_s);
    EXPECT_EQ(banner().headline(), u"Model download failed."_s);
    EXPECT_EQ(banner().percentText(), QString());

    banner().retry();
    ASSERT_TRUE(ended());
    // A success hides the banner at once, unlike a stop, which stays readable for a while.
    EXPECT_FALSE(banner().shown());
    EXPECT_TRUE(test::syncWait(container->readFuture(transcriptModelsAvailableProvider)));
}

} // namespace
