/*
 * Tests the providers that turn stored capture settings into a ModelService, and what happens to a
 * service when a setting replaces it. A test starts a ProviderContainer over in-memory preferences
 * and doubles from ModelTestBed, changes settings through the controller, and reads the service
 * again. Two reads giving the same pointer mean that the service was kept. Changes pass through
 * the Qt event loop, so events are processed before a result is read.
 */
#include "core/pipeline/model_providers.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/preferences_provider.h"
#include "platform/prefs/in_memory_preferences.h"

#include "support/model_test_bed.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::ModelTestBed;
using orvane::test::syncWait;
using orvane::test::waitUntil;

namespace {

// Holds the container, its preferences and the bed of doubles behind them. start() must run before
// settings() or service(), since it creates the container they use.
class ModelServiceProvidersTest : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        bed = std::make_unique<ModelTestBed>(dir());
    }
    void TearDown() override
    {
        // The container goes first, because its services work with an environment taken from the
        // bed.
        container.reset();
        bed.reset();
    }

    // A container over `stored` preferences and the bed's doubles.
    void start(QVariantMap stored = {}, ModelEnvironment::PhysicalMemory memory = {})
    {
        preferences = std::make_shared<InMemoryPreferences>(std::move(stored));
        // This is a local copy, so the memory function set on it does not change the bed.
        auto environment = bed->environment();
        environment.physicalMemoryBytes = std::move(memory);
        // A second start() in the same test replaces the container, and the old one is destroyed
        // once the new one is built.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(preferences),
            modelEnvironmentProvider.overrideWithValue(environment),
        });
        // The store is ready, so the stored settings are in force once the first build is done.
        static_cast<void>(container->read(captureSettingsProvider));
        QCoreApplication::processEvents();
    }
    CaptureSettingsController &settings() { return container->notifier(captureSettingsProvider).controller(); }
    std::shared_ptr<ModelService> service()
    {
        // Lets queued updates run, so a setting changed on the line before is taken into account
        // by this read.
        QCoreApplication::processEvents();
        return container->read(modelServiceProvider);
    }

    std::unique_ptr<ModelTestBed> bed;
    std::shared_ptr<InMemoryPreferences> preferences;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace

TEST_F(ModelServiceProvidersTest, TheServiceIsBuiltFromTheFiveSettings)
{
    // The stored text is the enum's name, largeTurbo, while the service's configuration carries
    // the model's name, large-v3-turbo. The language model's backend is left out on purpose to
    // show its default.
    start({{u"capture_asr_model"_s, u"largeTurbo"_s},
           {u"capture_asr_backend"_s, u"gpu"_s},
           {u"capture_asr_gpu_device"_s, 2},
           {u"capture_llm_model"_s, u"minicpm"_s}});
    const auto built = service();
    EXPECT_EQ(built->config(), (ModelServiceConfig{u"large-v3-turbo"_s, true, true, 2, LlmModel::minicpm}))
        << "with nothing stored the language model runs on the GPU";
    EXPECT_EQ(built->useCount(), 0);
    EXPECT_FALSE(built->disposePending());

    settings().setSegmentSeconds(30);
    settings().setGenerateSummaries(false);
    settings().setMicDevice(u"mic"_s, u"Mic"_s);
    EXPECT_EQ(service(), built) << "other settings do not make a new service";

    settings().setAsrGpuDevice(std::nullopt);
    EXPECT_NE(service(), built);
    EXPECT_EQ(service()->asrGpuDevice(), std::nullopt);
}

TEST_F(ModelServiceProvidersTest, WithE4bTheBackendSettingMakesNoNewServiceAndTheModelOpensOnTheCpu)
{
    ModelTestBed::writeSpeechModel(u"base"_s);
    bed->writeLlm(LlmModel::e4b);
    bed->writeLlm(LlmModel::e2b);
    start({{u"capture_llm_model"_s, u"e4b"_s}, {u"capture_gemma_backend"_s, u"cpu"_s}});
    const auto e4b = service();
    // For this model both backend values lead to the same configuration with the GPU off, so there
    // is nothing to rebuild.
    settings().setBackend(GemmaBackend::gpu);
    ASSERT_EQ(service(), e4b);
    EXPECT_FALSE(e4b->llmUseGpu());
    syncWait(e4b->ensureLoaded());
    EXPECT_EQ(bed->runtime->activeModelRequests().last().second, PreferredBackend::cpu);

    // The backend setting is still gpu from the change above. It had no effect on e4b but applies
    // as soon as e2b is selected.
    settings().setSelectedLlm(LlmModel::e2b);
    const auto e2b = service();
    EXPECT_TRUE(e2b->llmUseGpu());
    settings().setBackend(GemmaBackend::cpu);
    EXPECT_NE(service(), e2b) << "other models follow the backend setting";
    EXPECT_FALSE(service()->llmUseGpu());
}

TEST_F(ModelServiceProvidersTest, AReplacedServiceKeepsItsModelsUntilItsCaptureReleasesIt)
{
    ModelTestBed::writeSpeechModel(u"base"_s);
    ModelTestBed::writeSpeechModel(u"small"_s);
    bed->writeLlm(LlmModel::e2b);
    start();
    const auto held = service();
    // Stands for a running capture. The hold is what turns the later replacement into a pending
    // disposal instead of an immediate unload.
    held->retain();
    syncWait(held->ensureLoaded());

    settings().setAsrModel(AsrModel::small);
    const auto next = service();
    ASSERT_NE(next, held);
    EXPECT_EQ(next->whisperModel(), u"small"_s);
    EXPECT_FALSE(next->whisper()) << "the new service loads on its first use";
    QCoreApplication::processEvents();
    EXPECT_TRUE(held->disposePending());
    EXPECT_TRUE(held->whisper() && held->gemma()) << "the capture's models stay";

    // Releasing the last hold carries out the postponed disposal, so both models are gone when the
    // wait ends.
    syncWait(held->release());
    EXPECT_FALSE(held->whisper() || held->gemma());
    EXPECT_TRUE(bed->runtime->modelClosed());

    syncWait(next->ensureLoaded());
    EXPECT_EQ(next->whisper()->model(), u"small"_s);
}

TEST_F(ModelServiceProvidersTest, AReplacedServiceThatNoCaptureHoldsUnloadsAtOnce)
{
    ModelTestBed::writeSpeechModel(u"base"_s);
    bed->writeLlm(LlmModel::e2b);
    start();
    const auto idle = service();
    syncWait(idle->ensureLoaded());
    settings().setAsrBackend(AsrBackend::gpu);
    EXPECT_NE(service(), idle);
    // The unload finishes some time after the replacement, so the test waits for it. The pointer
    // kept in idle leaves the old service alive for inspection.
    EXPECT_TRUE(waitUntil([&] { return !idle->whisper() && !idle->gemma(); }));
}

TEST_F(ModelServiceProvidersTest, EffectiveModelAndMemory)
{
    // 16LL << 30 is 17179869184 bytes, or 16 GiB; a plain int would overflow. The lambda captures
    // nothing, so its coroutine depends on no closure data.
    start({}, []() -> QCoro::Task<std::optional<qint64>> { co_return 16LL << 30; });
    EXPECT_EQ(container->read(effectiveLlmProvider), LlmModel::e2b);
    EXPECT_EQ(syncWait(container->readFuture(deviceRamProvider)), std::optional<qint64>(16LL << 30));
    settings().setSelectedLlm(LlmModel::minicpm);
    QCoreApplication::processEvents();
    EXPECT_EQ(container->read(effectiveLlmProvider), LlmModel::minicpm);
    EXPECT_EQ(service()->llmLabel(), u"MiniCPM5 1B"_s);

    // Without a memory function the answer is an empty optional and not zero or an error.
    start();
    EXPECT_EQ(syncWait(container->readFuture(deviceRamProvider)), std::nullopt) << "no host to ask";
}

TEST_F(ModelServiceProvidersTest, AvailabilityAnswersAreCachedUntilInvalidated)
{
    start();
    bed->writeLlm(LlmModel::minicpm);
    bed->writeLlm(LlmModel::e2b);
    // The list follows the order of the enum: minicpm was written first but comes last.
    EXPECT_EQ(syncWait(container->readFuture(installedLlmsProvider)), (QList<LlmModel>{LlmModel::e2b, LlmModel::minicpm}));
    // Both kinds of model are needed for this answer, and no speech model has been written yet.
    EXPECT_FALSE(syncWait(container->readFuture(modelsAvailableProvider)));
    EXPECT_TRUE(syncWait(container->readFuture(languageModelAvailableProvider)));
    EXPECT_FALSE(syncWait(container->readFuture(transcriptModelsAvailableProvider)));

    bed->writeLlm(LlmModel::e4b);
    ModelTestBed::writeSpeechModel(u"base"_s);
    // The new files are on disk, but both answers are still the ones cached above.
    EXPECT_EQ(syncWait(container->readFuture(installedLlmsProvider)).size(), 2);
    EXPECT_FALSE(syncWait(container->readFuture(modelsAvailableProvider)));

    container->invalidate(installedLlmsProvider);
    container->invalidate(modelsAvailableProvider);
    EXPECT_EQ(syncWait(container->readFuture(installedLlmsProvider)),
              (QList<LlmModel>{LlmModel::e2b, LlmModel::e4b, LlmModel::minicpm}));
    EXPECT_TRUE(syncWait(container->readFuture(modelsAvailableProvider)));

    // No file exists for the small speech model. The changed setting alone drops the cached true,
    // with no call to invalidate.
    settings().setAsrModel(AsrModel::small);
    QCoreApplication::processEvents();
    EXPECT_FALSE(syncWait(container->readFuture(modelsAvailableProvider))) << "a new service asks again";
}
