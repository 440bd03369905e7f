// The AI settings page: which rows show and what they say for each combination of cloud
// processing, speaker detection, GPU listing, language model and model presence; the usage
// figures; consent before cloud processing; the speech-model choice and its download question;
// removing the speech model with or without an on-device capture running; the GPU menu and the
// restart it needs after a GPU run; and the usage fetched from the account service each time the
// page opens.

#include "features/settings/settings_ai_model.h"

#include "core/app/asr_gpu_flags.h"
#include "core/app/capture_settings_provider.h"
#include "core/app/cloud_consent.h"
#include "core/app/model_download_controller.h"
#include "core/app/preferences_provider.h"
#include "core/app/secure_store_provider.h"
#include "core/pipeline/model_providers.h"
#include "core/sync/account_controller.h"
#include "core/sync/account_service_url_provider.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_providers.h"
#include "platform/async/completion.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/secure/in_memory_secure_store.h"
#include "platform/time/clock.h"

#include "support/fake_capture_controller.h"
#include "support/model_test_bed.h"
#include "support/raw_http_server.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/qml_harness.h"
#include "support/ui/toast_recorder.h"
#include "support/ui/ui_scene.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// The first value is the device number that the asrGpuDevice setting stores. Only 0 and 1 exist
// here, so the tests use 7 for a GPU that is no longer listed.
const QList<AsrGpu> kTwoGpus{{0, u"Radeon RX 7600"_s, u"discrete"_s}, {1, u"Intel Arc A370M"_s, u"integrated"_s}};

// settingsAiRows() turns one set of inputs into everything the page shows, so these cases need no
// container, event loop or files. Each case checks only the rows that its inputs are meant to
// affect.
TEST(SettingsAi, RowsFollowCloudSpeakersGpusModelAndPresence)
{
    // Starts from default inputs and applies one change, so whatever a case leaves out has its
    // default: cloud off, CPU for speech, no GPUs listed and model presence unknown.
    const auto with = [](auto change) {
        SettingsAiInputs inputs;
        change(inputs);
        return inputs;
    };
    const QString largeOnCpu = u"Large is the most accurate model, but very slow on the CPU. Turn on GPU usage below "
                               "for improved performance."_s;
    const QString tiers = u"Higher tiers are more accurate but can take longer and require an extra download."_s;
    const QString noGpu = u"No compatible GPU detected \u2014 transcription runs on the CPU."_s;
    const struct {
        const char *name;
        SettingsAiInputs inputs;
        // The lambdas capture the texts above by reference. That holds because the table and the
        // loop live in the same scope as those strings.
        std::function<void(const SettingsAiRows &)> expect;
    } cases[] = {
        {"cloud off: shaping shown, cloud rows hidden, model presence not yet known",
         with([](SettingsAiInputs &) {}),
         [&](const SettingsAiRows &rows) {
             EXPECT_EQ(rows.cloudIndex, 0);
             EXPECT_FALSE(rows.cloudRows);
             EXPECT_TRUE(rows.shapingSection);
             // Unknown presence is a third state besides present and absent. Neither the installed
             // nor the download row appears, so the page doesn't offer a download before the check
             // has answered.
             EXPECT_EQ(rows.transcriptRow, TranscriptModelRow::none);
             // With presence unknown the name stands alone, without the "installed" or "not
             // downloaded" ending that later cases expect.
             EXPECT_EQ(rows.languageModelSubtitle, u"Gemma4 E2B"_s);
             EXPECT_EQ(rows.asrModelSubtitle, tiers);
             EXPECT_EQ(rows.proseStrengthIndex, 1);
             EXPECT_EQ(rows.proseStrengthSubtitle, u"How much a Prose note is edited. Moderate tidies each sentence "
                                                   "while staying close to your wording."_s);
         }},
        {"cloud on: its rows shown, shaping hidden, speech rows stay",
         with([](SettingsAiInputs &i) {
             i.settings.cloudProcessingEnabled = true;
             i.settings.cloudAsrMode = CloudAsrMode::accuracy;
             i.settings.cloudProseStrength = CloudProseStrength::high;
             i.transcriptModelPresent = true;
         }),
         [&](const SettingsAiRows &rows) {
             EXPECT_EQ(rows.cloudIndex, 1);
             EXPECT_TRUE(rows.cloudRows);
             EXPECT_FALSE(rows.shapingSection);
             EXPECT_EQ(rows.cloudAsrModeIndex, 1);
             EXPECT_TRUE(rows.cloudAsrModeEnabled);
             EXPECT_EQ(rows.proseStrengthIndex, 2);
             EXPECT_EQ(rows.proseStrengthSubtitle,
                       u"How much a Prose note is edited. High rewrites it as polished, more concise prose."_s);
             // The on-device speech model keeps its row while cloud processing is on, so it can
             // still be removed then.
             EXPECT_EQ(rows.transcriptRow, TranscriptModelRow::installed);
         }},
        {"speaker detection shows Speed, disabled, over a stored Accuracy",
         with([](SettingsAiInputs &i) {
             i.settings.cloudProcessingEnabled = true;
             i.settings.cloudAsrMode = CloudAsrMode::accuracy;
             i.settings.detectSpeakers = true;
         }),
         [&](const SettingsAiRows &rows) {
             // The stored mode is accuracy, index 1, but the row shows index 0. Speaker detection
             // overrides only what is displayed and leaves the setting as it was.
             EXPECT_EQ(rows.cloudAsrModeIndex, 0);
             EXPECT_FALSE(rows.cloudAsrModeEnabled);
             EXPECT_EQ(rows.cloudAsrModeSubtitle, u"Must use Speed mode while speaker detection is on."_s);
             EXPECT_EQ(rows.detectSpeakersIndex, 1);
         }},
        {"GPUs still listing: GPU shown, control deaf, spinner line, Large warns",
         with([](SettingsAiInputs &i) {
             i.settings.asrBackend = AsrBackend::gpu;
             i.settings.asrModel = AsrModel::largeTurbo;
             i.gpusLoading = true;
         }),
         [&](const SettingsAiRows &rows) {
             // An empty list that is still loading isn't taken as "no GPU": the stored choice
             // stays visible, but the control is disabled until the answer is in.
             EXPECT_EQ(rows.asrBackendIndex, 1);
             EXPECT_FALSE(rows.asrBackendEnabled);
             EXPECT_TRUE(rows.gpuVerifying);
             EXPECT_FALSE(rows.gpuRow);
             EXPECT_EQ(rows.asrModelIndex, 2);
             // The warning that Large is slow stays until a GPU is really listed; the stored GPU
             // choice alone doesn't remove it.
             EXPECT_EQ(rows.asrModelSubtitle, largeOnCpu);
             EXPECT_NE(rows.asrBackendSubtitle, noGpu);
         }},
        {"GPU stored but none found: CPU shown, no selection row",
         with([](SettingsAiInputs &i) {
             i.settings.asrBackend = AsrBackend::gpu;
             // A pending restart is set here to show that the notice depends on the GPU row: with
             // no row to sit under, it stays hidden.
             i.restartPending = true;
         }),
         [&](const SettingsAiRows &rows) {
             EXPECT_EQ(rows.asrBackendIndex, 0);
             EXPECT_FALSE(rows.asrBackendEnabled);
             EXPECT_FALSE(rows.gpuVerifying);
             EXPECT_EQ(rows.asrBackendSubtitle, noGpu);
             EXPECT_FALSE(rows.gpuRow);
             EXPECT_FALSE(rows.restartNotice);
         }},
        {"a chosen GPU no longer listed reads Automatic; restart notice under it",
         with([](SettingsAiInputs &i) {
             i.settings.asrBackend = AsrBackend::gpu;
             // Device 7 matches neither listed GPU, so the row falls back to the automatic text
             // instead of showing a blank or a stale name.
             i.settings.asrGpuDevice = 7;
             i.settings.asrModel = AsrModel::largeTurbo;
             i.gpus = kTwoGpus;
             i.restartPending = true;
         }),
         [&](const SettingsAiRows &rows) {
             EXPECT_EQ(rows.asrBackendIndex, 1);
             EXPECT_TRUE(rows.asrBackendEnabled);
             EXPECT_TRUE(rows.gpuRow);
             EXPECT_EQ(rows.gpuRowSubtitle, u"Automatic (best GPU)"_s);
             EXPECT_TRUE(rows.restartNotice);
             EXPECT_EQ(rows.asrModelSubtitle, tiers) << "Large runs on the GPU";
         }},
        {"a listed GPU is named; CPU chosen hides the row",
         with([](SettingsAiInputs &i) {
             // The backend is left at its CPU default. The row's subtitle is still worked out from
             // the stored device, but the row itself is hidden, and Large keeps its CPU warning
             // although GPUs are listed.
             i.settings.asrGpuDevice = 1;
             i.settings.asrModel = AsrModel::largeTurbo;
             i.gpus = kTwoGpus;
         }),
         [&](const SettingsAiRows &rows) {
             EXPECT_EQ(rows.asrBackendIndex, 0);
             EXPECT_TRUE(rows.asrBackendEnabled);
             EXPECT_FALSE(rows.gpuRow);
             EXPECT_EQ(rows.gpuRowSubtitle, u"Intel Arc A370M"_s);
             EXPECT_EQ(rows.asrModelSubtitle, largeOnCpu);
         }},
        {"e4b in effect runs on the CPU only, whatever is stored",
         with([](SettingsAiInputs &i) {
             i.settings.gemmaBackend = GemmaBackend::gpu;
             // The limit follows the model in effect, not the stored GPU setting. The index drops
             // to 0 and the control is disabled, and the subtitle gives the reason.
             i.effectiveLlm = LlmModel::e4b;
             i.languageModelPresent = false;
         }),
         [&](const SettingsAiRows &rows) {
             EXPECT_EQ(rows.gemmaBackendIndex, 0);
             EXPECT_FALSE(rows.gemmaBackendEnabled);
             EXPECT_EQ(rows.gemmaBackendSubtitle, u"Gemma4 E4B runs on the CPU only."_s);
             EXPECT_EQ(rows.languageModelSubtitle, u"Gemma4 E4B \u00b7 not downloaded"_s);
         }},
        {"e2b on the GPU, installed",
         with([](SettingsAiInputs &i) {
             i.settings.gemmaBackend = GemmaBackend::gpu;
             i.languageModelPresent = true;
         }),
         [&](const SettingsAiRows &rows) {
             EXPECT_EQ(rows.gemmaBackendIndex, 1);
             EXPECT_TRUE(rows.gemmaBackendEnabled);
             EXPECT_EQ(rows.gemmaBackendSubtitle, u"GPU can be faster but uses more battery and runs warmer."_s);
             EXPECT_EQ(rows.languageModelSubtitle, u"Gemma4 E2B \u00b7 installed"_s);
         }},
        {"speech model absent offers the download",
         with([](SettingsAiInputs &i) { i.transcriptModelPresent = false; }),
         [&](const SettingsAiRows &rows) { EXPECT_EQ(rows.transcriptRow, TranscriptModelRow::download); }},
        {"a cancelled download gives the row back",
         with([](SettingsAiInputs &i) {
             i.transcriptModelPresent = false;
             // A cancelled download counts as no download at all, so the row depends on model
             // presence again.
             i.download.status = ModelDownloadStatus::canceled;
         }),
         [&](const SettingsAiRows &rows) { EXPECT_EQ(rows.transcriptRow, TranscriptModelRow::download); }},
        {"a running download leaves the row to the banner",
         with([](SettingsAiInputs &i) {
             // The model is marked present here, yet the installed row stays hidden: a download in
             // progress takes priority over the presence check.
             i.transcriptModelPresent = true;
             i.download.status = ModelDownloadStatus::downloading;
         }),
         [&](const SettingsAiRows &rows) { EXPECT_EQ(rows.transcriptRow, TranscriptModelRow::none); }},
        {"so does a failed one",
         with([](SettingsAiInputs &i) {
             i.transcriptModelPresent = false;
             i.download.status = ModelDownloadStatus::error;
         }),
         [&](const SettingsAiRows &rows) { EXPECT_EQ(rows.transcriptRow, TranscriptModelRow::none); }},
    };
    for (const auto &c : cases) {
        // Names the case in every failure message, since the expectations sit in lambdas shared by
        // one loop.
        SCOPED_TRACE(c.name);
        c.expect(settingsAiRows(c.inputs));
    }
}

TEST(SettingsAi, UsageFiguresInHoursWithTheBarClamped)
{
    // Seconds are divided by 3600 and shown with at most one decimal, without a trailing zero:
    // 9000 gives 2.5, 5000 gives 1.4 and 36000 gives 10. Going over the limit keeps the true
    // figure, 12 / 10, but the bar stops at 1.0. A limit of zero gives the dash and an empty bar,
    // which also avoids dividing by it.
    const struct {
        std::optional<ProUsage> usage;
        QString text;
        double fraction;
    } cases[] = {
        {ProUsage{9000, 36000}, u"2.5 / 10 hrs"_s, 0.25},
        {ProUsage{0, 36000}, u"0 / 10 hrs"_s, 0.0},
        {ProUsage{5000, 7200}, u"1.4 / 2 hrs"_s, 5000.0 / 7200.0},
        {ProUsage{43200, 36000}, u"12 / 10 hrs"_s, 1.0},
        {std::nullopt, u"\u2014"_s, 0.0},
        {ProUsage{0, 0}, u"\u2014"_s, 0.0},
        {ProUsage{3600, 0}, u"\u2014"_s, 0.0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cloudUsageText(c.usage), c.text);
        EXPECT_DOUBLE_EQ(cloudUsageFraction(c.usage), c.fraction) << c.text.toStdString();
    }
}

TEST(SettingsAi, GpuMenuMarksTheChoiceAndNamesEachKind)
{
    // No stored device means automatic, so the first item is the marked one. The GPUs follow it in
    // list order.
    QList<SheetMenuItem> items = SettingsAiModel::gpuMenuItems(kTwoGpus, std::nullopt);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items.at(0).label, u"Automatic (best GPU)"_s);
    EXPECT_EQ(items.at(0).subtitle, u"Recommended"_s);
    EXPECT_TRUE(items.at(0).selected);
    EXPECT_EQ(items.at(1).label, u"Radeon RX 7600"_s);
    EXPECT_EQ(items.at(1).subtitle, u"Discrete GPU"_s);
    EXPECT_EQ(items.at(2).subtitle, u"Integrated GPU"_s);

    // The argument is a device number, not a menu position. Device 1 is the third item because the
    // automatic choice takes the first place.
    items = SettingsAiModel::gpuMenuItems(kTwoGpus, 1);
    EXPECT_FALSE(items.at(0).selected);
    EXPECT_FALSE(items.at(1).selected);
    EXPECT_TRUE(items.at(2).selected);
    // The menu marks nothing for an unlisted device, while the page row for the same setting reads
    // as automatic.
    items = SettingsAiModel::gpuMenuItems(kTwoGpus, 7);
    EXPECT_FALSE(items.at(0).selected || items.at(1).selected || items.at(2).selected) << "a GPU no longer listed";
}

// Runs the real page model on a container with in-memory preferences, recorded prompts, a fake
// capture and a model folder in a temporary directory. A test normally calls open(), acts through
// the page, and then checks the settings, the stored keys or the files.
class SettingsAiModelTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the model folder is made under its temporary
        // directory.
        TempDirTest::SetUp();
        bed = std::make_unique<ModelTestBed>(path(u"models"_s));
        // A QML engine calls this once it has built an object. The host is created in C++ here, so
        // the fixture has to do it.
        toastHost.componentComplete();
    }
    void TearDown() override
    {
        // Taken down from the user to the used: the model reads the container, the container holds
        // the bed's environment, and the bed's files lie in the temporary directory, which goes
        // last.
        model.reset();
        container.reset();
        bed.reset();
        TempDirTest::TearDown();
    }
    /// The container, with `extra` overrides; the GPU list answers once `gpusListed` completes.
    void makeContainer(std::vector<Override> extra = {})
    {
        std::vector<Override> overrides{
            preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            modelEnvironmentProvider.overrideWithValue(bed->environment()),
            captureControllerProvider.overrideWith([this] { return std::shared_ptr<CaptureController>(capture); }),
            asrGpusProvider.overrideWith([this](Ref &) -> QCoro::Task<QList<AsrGpu>> {
                // Until gpusListed completes, the provider stays in its loading state. The list is
                // read only after that, so a test can fill in gpus at any time before completing
                // it.
                auto listing = Completion::wait(gpusListed);
                co_await listing;
                co_return gpus;
            }),
        };
        // Extra overrides come on top of the standard ones. The usage tests add the service
        // address and the secure store this way.
        for (Override &o : extra)
            overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }
    /// A started page once the stored settings and the model checks are in.
    SettingsAiModel &open()
    {
        // An existing container is kept. That lets signIn() prepare its own before the page opens,
        // and lets a test reopen the page on the same settings.
        if (!container)
            makeContainer();
        // The new model is built before the assignment destroys an old one. A test that needs the
        // page closed in between must call model.reset() itself.
        model = std::make_unique<SettingsAiModel>();
        model->start(*container);
        // Presence checks and stored settings load asynchronously, and a test acting sooner could
        // see the defaults. The GPU list is left out on purpose, because it waits for the test to
        // complete it.
        EXPECT_TRUE(waitUntil([&] {
            return !container->read(transcriptModelsAvailableProvider).isLoading()
                   && !container->read(languageModelAvailableProvider).isLoading()
                   && container->read(preferencesProvider).hasValue();
        }));
        QCoreApplication::processEvents();
        return *model;
    }
    CaptureSettings settings() { return container->read(captureSettingsProvider); }
    // Writes settings directly, past the page's own questions and disabled controls, to set up a
    // state quickly.
    CaptureSettingsController &controller() { return container->notifier(captureSettingsProvider).controller(); }

    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<FakeCaptureController> capture = std::make_shared<FakeCaptureController>();
    // A test that leaves this uncompleted sees the page as still looking for GPUs.
    std::shared_ptr<Completion> gpusListed = std::make_shared<Completion>();
    QList<AsrGpu> gpus;
    std::unique_ptr<ModelTestBed> bed;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<SettingsAiModel> model;
    ToastService toastHost;
};

TEST_F(SettingsAiModelTest, CloudNeedsConsentAndARefusalLeavesItOff)
{
    SettingsAiModel &page = open();
    prompts->answerConfirm(false);
    syncWait(page.enableCloud());
    ASSERT_EQ(prompts->confirms().size(), 1);
    EXPECT_EQ(prompts->confirms().at(0).title, u"Enable cloud processing?"_s);
    EXPECT_FALSE(settings().cloudProcessingEnabled);
    // No answer is queued, so the fake prompt reports the question as dismissed.
    syncWait(page.enableCloud()); // dismissed
    EXPECT_EQ(page.cloudIndex(), 0);
    // The key must be missing altogether: neither a refusal nor a dismissal may write the setting,
    // not even as false.
    EXPECT_FALSE(preferences->containsKey(u"capture_cloud_processing"_s));

    prompts->answerConfirm(true);
    syncWait(page.enableCloud());
    EXPECT_EQ(page.cloudIndex(), 1);
    EXPECT_TRUE(page.cloudRows());
    EXPECT_FALSE(page.shapingSection());
    EXPECT_TRUE(syncWait(cloudConsented(*container)));

    page.setCloudIndex(0);
    EXPECT_EQ(page.cloudIndex(), 0);
    EXPECT_TRUE(page.shapingSection());
    // Again no answer is queued. If the page did ask, the question would count as dismissed and
    // cloud would stay off.
    syncWait(page.enableCloud());
    // The three are the refused, the dismissed and the accepted question from above.
    EXPECT_EQ(prompts->confirms().size(), 3) << "the stored consent is not asked again";
    EXPECT_EQ(page.cloudIndex(), 1);
    // The setting changes in memory first and is saved asynchronously, so the stored value has to
    // be waited for.
    ASSERT_TRUE(waitUntil([&] { return preferences->getBool(u"capture_cloud_processing"_s) == true; }));
}

TEST_F(SettingsAiModelTest, CloudOptionsWriteTheirSettingsAndSpeedHoldsWhileSpeakersAreDetected)
{
    SettingsAiModel &page = open();
    // Turned on through the controller, so the consent question plays no part in this test.
    controller().setCloudProcessingEnabled(true);
    page.setCloudAsrModeIndex(1);
    EXPECT_EQ(page.cloudAsrModeIndex(), 1);
    page.setDetectSpeakersIndex(1);
    EXPECT_EQ(page.cloudAsrModeIndex(), 0);
    EXPECT_FALSE(page.cloudAsrModeEnabled());
    page.setCloudAsrModeIndex(1); // the disabled control does nothing
    // This call matters more than the one before it: index 0 is already on display, and accepting
    // it would replace the stored accuracy mode with speed without any visible change.
    page.setCloudAsrModeIndex(0);
    EXPECT_EQ(settings().cloudAsrMode, CloudAsrMode::accuracy) << "the stored mode is kept";
    page.setDetectSpeakersIndex(0);
    EXPECT_EQ(page.cloudAsrModeIndex(), 1) << "the stored mode shows again";
    page.setProseStrengthIndex(0);
    EXPECT_EQ(settings().cloudProseStrength, CloudProseStrength::low);
    // Waits for the most recent write; the two checks after it rely on the earlier writes having
    // been saved by then.
    ASSERT_TRUE(waitUntil([&] { return preferences->getString(u"capture_cloud_prose_strength"_s) == u"low"_s; }));
    EXPECT_EQ(preferences->getString(u"capture_cloud_asr_mode"_s), u"accuracy"_s);
    EXPECT_EQ(preferences->getBool(u"capture_detect_speakers"_s), false);
}

TEST_F(SettingsAiModelTest, SpeechModelChoiceSwitchesToPresentFilesAndAsksBeforeADownload)
{
    // Both files are written before the page opens, so its first presence check finds them and
    // choosing small can switch at once.
    ModelTestBed::writeSpeechModel(u"base"_s);
    ModelTestBed::writeSpeechModel(u"small"_s);
    SettingsAiModel &page = open();
    EXPECT_TRUE(page.transcriptInstalledRow());

    syncWait(page.pickAsr(AsrModel::small));
    EXPECT_EQ(settings().asrModel, AsrModel::small);
    EXPECT_TRUE(prompts->confirms().isEmpty()) << "present: no question";

    prompts->answerConfirm(false);
    // Refusal and dismissal are tried one after the other. Both must leave the chosen size alone
    // and start no download, which the empty list of model calls confirms.
    syncWait(page.pickAsr(AsrModel::largeTurbo));
    ASSERT_EQ(prompts->confirms().size(), 1);
    EXPECT_EQ(prompts->confirms().at(0).title, u"Download the Large model?"_s);
    EXPECT_EQ(prompts->confirms().at(0).message,
              u"Whisper large-v3-turbo is the most accurate model. It's a one-time about 1.6 GB download\u2014your "
              "current model stays installed. It's fast with GPU transcription; on the CPU it's much slower."_s);
    syncWait(page.pickAsr(AsrModel::largeTurbo)); // dismissed
    EXPECT_EQ(settings().asrModel, AsrModel::small) << "refused: the size stays";
    EXPECT_EQ(page.asrModelIndex(), 1);
    EXPECT_TRUE(bed->calls.isEmpty()) << "nothing starts";

    prompts->answerConfirm(true);
    syncWait(page.pickAsr(AsrModel::largeTurbo));
    // The setting changes as soon as the question is accepted, while the file may still be on its
    // way; hence the wait on the next line.
    EXPECT_EQ(settings().asrModel, AsrModel::largeTurbo);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ModelTestBed::speechModelPath(u"large-v3-turbo"_s)); }));
    EXPECT_TRUE(bed->calls.contains(u"download ggml-large-v3-turbo.bin"_s)) << bed->calls.join(u", ").toStdString();

    const qsizetype asked = prompts->confirms().size();
    syncWait(page.pickAsr(AsrModel::largeTurbo));
    EXPECT_EQ(prompts->confirms().size(), asked) << "the current size: nothing";
}

TEST_F(SettingsAiModelTest, SpeechModelRemovalAsksPlainlyUnlessAnOnDeviceCaptureWouldBeDiscarded)
{
    const QString plain = u"This frees ~150 MB. On-device transcription stops working until you download it again. "
                          "(The language model is kept.)"_s;
    const QString busy = u"A recording or note is currently being processed. Removing the transcription model now "
                         "will discard that in-progress capture, then free ~150 MB."_s;
    // Only a capture that is under way on the device needs the model that is about to go. A
    // finished one, one still preparing and one processed in the cloud get the plain question, and
    // nothing is discarded.
    const struct {
        const char *name;
        CaptureStage stage;
        bool cloud;
        QString message;
        QString confirmLabel;
        bool destructive;
        QStringList captureCalls;
    } cases[] = {
        {"no capture", CaptureStage::preparing, false, plain, u"Remove"_s, false, {}},
        {"finished capture", CaptureStage::done, false, plain, u"Remove"_s, false, {}},
        {"cloud capture processing", CaptureStage::uploading, true, plain, u"Remove"_s, false, {}},
        {"on-device recording", CaptureStage::recording, false, busy, u"Discard & remove"_s, true, {u"discard"_s}},
        {"on-device transcribing", CaptureStage::transcribing, false, busy, u"Discard & remove"_s, true,
         {u"discard"_s}},
    };
    SettingsAiModel &page = open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended by deleting the file, so each case writes it again.
        ModelTestBed::writeSpeechModel(u"base"_s);
        capture->calls.clear();
        capture->cloud = c.cloud;
        // Sets the stage directly on the notifier; no real recording is started.
        container->notifier(captureControllerProvider).setState(CaptureState().copyWith({.stage = c.stage}));

        // Every case asks twice: first refused, to show that the file stays, then accepted.
        prompts->answerConfirm(false);
        syncWait(page.confirmDeleteTranscript());
        const ConfirmPrompt asked = prompts->confirms().last();
        EXPECT_EQ(asked.title, u"Remove transcription models?"_s);
        EXPECT_EQ(asked.message, c.message);
        EXPECT_EQ(asked.confirmLabel, c.confirmLabel);
        EXPECT_EQ(asked.destructive, c.destructive);
        EXPECT_TRUE(QFile::exists(ModelTestBed::speechModelPath(u"base"_s))) << "refused: kept";

        prompts->answerConfirm(true);
        syncWait(page.confirmDeleteTranscript());
        EXPECT_FALSE(QFile::exists(ModelTestBed::speechModelPath(u"base"_s)));
        // The list covers both passes, so a discard made during the refused pass would show up as
        // an extra entry.
        EXPECT_EQ(capture->calls, c.captureCalls);
        // Waits until the page has noticed the removal, so the next case doesn't begin with an old
        // presence result.
        ASSERT_TRUE(waitUntil([&] { return page.transcriptDownloadRow(); }));
    }
}

TEST_F(SettingsAiModelTest, GpuChangeNeedsARestartOnlyAfterAGpuRun)
{
    gpus = kTwoGpus;
    SettingsAiModel &page = open();
    // GPU is chosen while the list is still held back: the page says it is checking and keeps the
    // GPU row hidden until gpusListed completes.
    controller().setAsrBackend(AsrBackend::gpu);
    EXPECT_TRUE(page.gpuVerifying());
    EXPECT_FALSE(page.gpuRow());
    gpusListed->complete();
    ASSERT_TRUE(waitUntil([&] { return page.gpuRow(); }));
    EXPECT_FALSE(page.gpuVerifying());
    EXPECT_EQ(page.gpuRowSubtitle(), u"Automatic (best GPU)"_s);

    prompts->chooseMenuItem(u"Intel Arc A370M"_s);
    syncWait(page.pickAsrGpu(nullptr));
    EXPECT_EQ(settings().asrGpuDevice, 1);
    EXPECT_EQ(page.gpuRowSubtitle(), u"Intel Arc A370M"_s);
    EXPECT_FALSE(page.restartNotice()) << "no GPU run yet";

    // Marks that a GPU run has taken place. From here on a change of device needs a restart,
    // whereas the change made above did not.
    container->notifier(asrGpuLockedProvider).markLocked();
    prompts->chooseMenuItem(u"Intel Arc A370M"_s);
    syncWait(page.pickAsrGpu(nullptr));
    EXPECT_FALSE(page.restartNotice()) << "the same choice changes nothing";

    prompts->chooseMenuItem(u"Automatic (best GPU)"_s);
    syncWait(page.pickAsrGpu(nullptr));
    // The automatic choice is stored as no device at all, so its preference key is removed, which
    // the last check waits for.
    EXPECT_EQ(settings().asrGpuDevice, std::nullopt);
    EXPECT_TRUE(page.restartNotice());
    ASSERT_TRUE(waitUntil([&] { return !preferences->containsKey(u"capture_asr_gpu_device"_s); }));
}

TEST_F(SettingsAiModelTest, DisabledProcessingControlsSayWhyExceptWhileListing)
{
    ToastRecorder toasts;
    SettingsAiModel &page = open();
    // While the list is loading, the reason for the disabled control isn't known yet, so a tap
    // stays silent.
    page.asrBackendDisabledTap();
    EXPECT_TRUE(toasts.messages().isEmpty()) << "still listing";
    page.setAsrBackendIndex(1);
    EXPECT_EQ(settings().asrBackend, AsrBackend::cpu) << "no GPU listed: the control takes no taps";

    // The fixture's GPU list is empty, so completing it means that none was found; now the same
    // tap has something to explain.
    gpusListed->complete();
    ASSERT_TRUE(waitUntil([&] { return !page.gpuVerifying(); }));
    EXPECT_EQ(page.asrBackendSubtitle(), u"No compatible GPU detected \u2014 transcription runs on the CPU."_s);
    page.asrBackendDisabledTap();
    EXPECT_EQ(toasts.messages(), QStringList{u"Could not detect an available GPU."_s});

    controller().setSelectedLlm(LlmModel::e4b);
    // The model in effect may follow the stored choice with a delay, so the test waits for the
    // control to become disabled.
    ASSERT_TRUE(waitUntil([&] { return !page.gemmaBackendEnabled(); }));
    // Setting the index on the disabled control must have no effect; the tap handler is what tells
    // the user why.
    page.setGemmaBackendIndex(1);
    EXPECT_EQ(page.gemmaBackendIndex(), 0);
    page.gemmaBackendDisabledTap();
    EXPECT_EQ(toasts.last().message, u"GPU processing unavailable for this model."_s);
}

// Signed in against the raw test server, which answers the usage request.
class SettingsAiUsageTest : public SettingsAiModelTest
{
protected:
    void signIn()
    {
        nlohmann::json session = nlohmann::json::object();
        // The clock counts microseconds and the token's expiry is in seconds, hence the division.
        // Adding 86400 puts it one day ahead, so the session can't expire during the test.
        const qint64 expiry = Clock::current().nowMicros() / 1'000'000 + 86400;
        const QByteArray payload = "{\"sub\":\"acct\",\"exp\":" + QByteArray::number(expiry) + "}";
        // Tokens use the URL form of base64 without padding, unlike the data key below, which is
        // stored in the standard form.
        const auto part = [](const QByteArray &json) {
            return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
        };
        // Three parts joined by dots, as in a JWT: the header, the claims, and a fixed last part
        // that isn't computed from the other two.
        session["token"] = part(R"({"alg":"HS256","typ":"JWT"})") + "." + part(payload) + ".c2ln";
        session["refreshToken"] = "R1";
        session["email"] = "usage@example.com";
        // The session and the key are written before the container exists, because the account
        // controller reads them while it hydrates.
        syncWait(secure->write(AccountController::sessionKey(), QString::fromStdString(session.dump())));
        syncWait(secure->write(AccountController::dataKeyKey(), QString::fromLatin1(QByteArray(32, 'k').toBase64())));
        makeContainer({accountServiceUrlProvider.overrideWithValue(server.baseUrl()),
                       secureStoreProvider.overrideWithValue(std::shared_ptr<SecureStore>(secure))});
        syncWait(container->notifier(accountControllerProvider).hydrated());
        // A failed ASSERT in a helper leaves only the helper, so the calling test would still
        // carry on after it.
        ASSERT_TRUE(container->read(accountControllerProvider).isSignedIn());
    }
    int usageRequests() const { return server.count("GET", "/orvane/pro/usage"); }

    std::shared_ptr<InMemorySecureStore> secure = std::make_shared<InMemorySecureStore>();
    // TearDown() releases the container before this member is destroyed, so the server is still
    // there while the providers shut down.
    RawHttpServer server;
};

TEST_F(SettingsAiUsageTest, UsageIsAskedEachTimeThePageOpensWithCloudOnAndAFailureShowsNoFigures)
{
    signIn();
    server.answer("GET", "/orvane/pro/usage", {.body = R"({"usedSeconds":9000,"limitSeconds":36000})"});
    // Cloud is off at this point. Although an answer is ready, the page must not request figures
    // for a row it doesn't show.
    open();
    EXPECT_EQ(usageRequests(), 0) << "cloud off: no usage row, no request";
    EXPECT_EQ(model->usageText(), u"\u2014"_s);

    // Turning cloud on while the page is open is enough to trigger the request; the page needn't
    // be reopened.
    controller().setCloudProcessingEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return model->usageText() == u"2.5 / 10 hrs"_s; }));
    EXPECT_DOUBLE_EQ(model->usageFraction(), 0.25);
    EXPECT_EQ(usageRequests(), 1);

    // Closing the page lets the figures go; opening it again asks the service again.
    server.answer("GET", "/orvane/pro/usage", {.status = 500, .reason = "Server Error", .body = "{}"});
    model.reset();
    // Pending events run while no page is open, so the old figures can be let go before the next
    // page starts. Otherwise the reopened page might find them still there and not ask again.
    QCoreApplication::processEvents();
    open();
    // The request count shows that the service was asked; the events processed after it give the
    // model a chance to take in the answer.
    ASSERT_TRUE(waitUntil([&] { return usageRequests() == 2; }));
    QCoreApplication::processEvents();
    // The dash also shows that the earlier 2.5 / 10 hrs is not carried over when the new request
    // fails.
    EXPECT_EQ(model->usageText(), u"\u2014"_s);
    EXPECT_DOUBLE_EQ(model->usageFraction(), 0.0);

    // This request succeeds, but a limit of zero gives no sensible ratio, so the page shows the
    // same dash as after a failure.
    server.answer("GET", "/orvane/pro/usage", {.body = R"({"usedSeconds":1800,"limitSeconds":0})"});
    model.reset();
    QCoreApplication::processEvents();
    open();
    ASSERT_TRUE(waitUntil([&] { return usageRequests() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->usageText(), u"\u2014"_s) << "a limit under one second";
}

// The item named `name` under `root` in the item tree (a Repeater's items are not its QObject
// children).
QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    // Depth first: a child is compared before its own subtree, and the first match wins. The root
    // itself isn't compared, and null means that nothing below it has the name.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// The page on its route with cloud processing on: the usage figures, the GPU row and no shaping
// section; turning cloud off on screen brings the shaping section back.
TEST(SettingsAiScreen, CloudOnShowsItsRowsAndOffBringsBackShaping)
{
    UiScene scene;
    ASSERT_TRUE(scene.open({.fixture = u"ai-cloud-on"_s, .route = u"/settings/ai"_s, .size = QSize(720, 900)}))
        << scene.error().toStdString();
    QmlHarness &ui = scene.harness();
    // An item that doesn't exist and one that is hidden both count as not visible. The scene
    // settles before each look, so the answer reflects the latest bindings.
    const auto visible = [&](const QString &name) {
        ui.settle();
        QQuickItem *item = ui.find(name);
        return item && item->isVisible();
    };
    // The installed row depends on the model check and the GPU row on the device list, so both are
    // waited for before the rest is read.
    ASSERT_TRUE(waitUntil([&] { return visible(u"transcriptInstalledRow"_s) && visible(u"gpuRow"_s); }));
    EXPECT_EQ(ui.find(u"usageFigures"_s)->property("text").toString(), u"2.5 / 10 hrs"_s);
    EXPECT_TRUE(visible(u"usageRow"_s));
    EXPECT_FALSE(visible(u"languageModelRow"_s));
    EXPECT_EQ(ui.find(u"gpuRow"_s)->property("subtitle").toString(), u"AMD Radeon RX 7600"_s);

    QQuickItem *cloud = ui.find(u"cloudControl"_s);
    ASSERT_NE(cloud, nullptr);
    // The search starts at the cloud control, so a segment of another control can't be picked by
    // mistake. Segment 0 is off, matching cloudIndex.
    QQuickItem *off = itemNamed(cloud, u"segment0"_s);
    ASSERT_NE(off, nullptr);
    ui.click(off);
    // Turning cloud off asks nothing, so a single click is enough to bring the section back.
    ASSERT_TRUE(waitUntil([&] { return visible(u"languageModelRow"_s); }));
    EXPECT_FALSE(visible(u"usageRow"_s));
    // The setting is read as well, to show that the click changed the stored choice and not only
    // what is on screen.
    EXPECT_FALSE(ui.container().read(captureSettingsProvider).cloudProcessingEnabled);
}

} // namespace
} // namespace orvane::test
