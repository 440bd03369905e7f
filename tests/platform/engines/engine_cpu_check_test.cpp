/*
 * Checks that a processor without the needed features makes both the speech and the language
 * engine refuse with the same message, before either engine library is opened. An override
 * replaces the probed features for as long as it is in scope, so the refusal can be tested on any
 * machine.
 */
#include "platform/engines/cpu_support.h"
#include "platform/engines/engine_library.h"
#include "platform/llm/llama_runtime.h"
#include "platform/llm/llm_runtime_exception.h"
#include "platform/speech/whisper_engine.h"

#include "support/media_tools.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::syncWait;

namespace {

class EngineCpuCheck : public orvane::test::TempDirTest
{
};

} // namespace

// Each test runs in a process of its own (ctest), so "not loaded" means this test never opened it.
TEST_F(EngineCpuCheck, WithoutAvx2FmaOrF16cNoEngineLibraryIsOpenedAndBothEnginesSayWhy)
{
    const QString text = QString::fromUtf16(kCpuLacksAvx2Message);
    EXPECT_EQ(text, QStringLiteral("This computer's processor lacks AVX2, which on-device transcription needs."));

    const QString speechModel = path(QStringLiteral("ggml-base.bin"));
    // A magic number and 64 zero bytes make no usable model, so the expected message can only come
    // from the processor check.
    orvane::test::writeFile(speechModel, QByteArray("lmgg") + QByteArray(64, '\0'));
    const QString languageModel = path(QStringLiteral("gemma-4-E2B-it.gguf"));
    orvane::test::writeFile(languageModel, QByteArray("GGUF") + QByteArray(64, '\0'));

    // Each row switches off one feature and leaves the other two on, so a check that forgot one of
    // them would fail its round.
    const CpuFeatures lacking[] = {{false, true, true}, {true, false, true}, {true, true, false}};
    for (const CpuFeatures &features : lacking) {
        const CpuProbeOverride probe([features] { return features; });

        auto engine = std::make_shared<WhisperEngine>();
        SpeechRequest request;
        // No such audio file is written; the answer must come before it matters.
        request.audio = path(QStringLiteral("speech.wav"));
        const QVariantMap answer = syncWait(runSpeechRequest(engine, speechModel, request));
        EXPECT_EQ(answer, SpeechEngine::failureAnswer(text));

        LlamaRuntime runtime(1);
        // Installing succeeds even without the features; the refusal comes when the model is
        // opened.
        syncWait(runtime.install(RuntimeModelType::gemmaIt, RuntimeFileType::gguf, languageModel));
        try {
            syncWait(runtime.activeModel(8192, PreferredBackend::cpu));
            // Without this, a runtime that threw nothing would pass unnoticed.
            ADD_FAILURE() << "the runtime opened a model";
        } catch (const LlmRuntimeException &e) {
            EXPECT_EQ(e.message(), text);
        }
    }
    EXPECT_FALSE(EngineLibrary::isLoaded(EngineKind::whisper));
    EXPECT_FALSE(EngineLibrary::isLoaded(EngineKind::llama));
}

TEST(EngineCpuCheckProbe, ThisProcessorIsReadAndAnOverrideEndsWithItsScope)
{
    const CpuFeatures real = probeCpu();
    {
        const CpuProbeOverride probe([] { return CpuFeatures{}; });
        EXPECT_FALSE(engineCpuFeatures().runsEngines());
    }
    // Compared with the real reading rather than with true, so the test also holds on a processor
    // that lacks the features.
    EXPECT_EQ(engineCpuFeatures().runsEngines(), real.runsEngines());
}
