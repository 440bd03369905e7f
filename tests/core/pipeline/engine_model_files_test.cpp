/*
 * Checks that the model service, the real runtime and the files on disk agree about whether a
 * language model is installed. The fixture joins a test bed in a temporary folder, which plays the
 * model store, with a real LlamaRuntime. The tests write or remove model files, call the service
 * to download or delete, and then ask the service, the runtime and the file system for the
 * outcome.
 */
#include "core/pipeline/model_service.h"
#include "platform/llm/llama_runtime.h"
#include "platform/llm/llm_runtime_exception.h"

#include "support/media_tools.h"
#include "support/model_test_bed.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::syncWait;

namespace {

// The model service over the real runtime: installing a file only records it (after checking that
// it is a GGUF file), so these tests need no engine.
class EngineModelFiles : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        orvane::test::TempDirTest::SetUp();
        bed = std::make_unique<orvane::test::ModelTestBed>(dir());
        auto environment = bed->environment();
        // The runtime has to be exchanged before the service is built, as the service receives the
        // environment in its constructor.
        environment.runtime = runtime;
        service = std::make_shared<ModelService>(ModelServiceConfig{u"base"_s, false, false, {}, LlmModel::e2b},
                                                 environment);
    }

    // Same folder and base name as the current model, with the extension of the older format.
    QString stalePath() const { return bed->llmPath(LlmModel::e2b).replace(u".gguf"_s, u".litertlm"_s); }

    std::unique_ptr<orvane::test::ModelTestBed> bed;
    // Declared before the service, so it is destroyed after it.
    std::shared_ptr<LlamaRuntime> runtime = std::make_shared<LlamaRuntime>(1);
    std::shared_ptr<ModelService> service;
};

} // namespace

TEST_F(EngineModelFiles, AFileTheRuntimeRefusesIsDeletedAndReadsAsNotDownloaded)
{
    // The store double writes "downloaded", which is no GGUF file.
    try {
        syncWait(service->downloadLanguageModel());
        // Reached only when no exception came. It records the failure and lets the checks below
        // still run; the try block is used because the message is compared as well.
        ADD_FAILURE() << "the install was accepted";
    } catch (const LlmRuntimeException &e) {
        EXPECT_EQ(e.message(), u"gemma-4-E2B-it.gguf is not a GGUF model file."_s);
    }
    // After a refusal the three views must match: no file, not downloaded, not installed. A
    // rejected file left in place could be taken for a finished download.
    EXPECT_FALSE(QFileInfo::exists(bed->llmPath(LlmModel::e2b)));
    EXPECT_FALSE(syncWait(service->languageModelDownloaded()));
    EXPECT_FALSE(syncWait(runtime->isInstalled(u"gemma-4-E2B-it.gguf"_s)));
}

TEST_F(EngineModelFiles, AnInstalledModelWhoseFileIsRemovedIsNoLongerInstalled)
{
    // The text begins with the GGUF mark, which is enough for the install check. No engine could
    // load the rest, so the tests must not get as far as loading it.
    bed->writeLlm(LlmModel::e2b, "GGUF and the rest of a model");
    syncWait(service->downloadLanguageModel());
    EXPECT_TRUE(syncWait(runtime->isInstalled(u"gemma-4-E2B-it.gguf"_s)));
    EXPECT_EQ(bed->calls, QStringList()); // present: neither downloaded nor verified again

    // Removed without telling the service or the runtime: the runtime has to look at the disk
    // again instead of relying on what it recorded.
    QFile::remove(bed->llmPath(LlmModel::e2b));
    EXPECT_FALSE(syncWait(runtime->isInstalled(u"gemma-4-E2B-it.gguf"_s)));
    // A model that has vanished gives a null pointer, not an exception.
    EXPECT_EQ(syncWait(runtime->activeModel(8192, PreferredBackend::cpu)), nullptr);
}

TEST_F(EngineModelFiles, AStaleLiteRtFileGoesWhenTheModelIsDeletedOrDownloadedAgain)
{
    EXPECT_TRUE(stalePath().endsWith(u"/gemma-4-E2B-it.litertlm"_s));
    orvane::test::ModelTestBed::writeFile(stalePath(), "an old LiteRT-LM model");
    bed->writeLlm(LlmModel::e2b, "GGUF and the rest of a model");
    syncWait(service->downloadLanguageModel());
    // The old file goes even though the new model was already present and nothing had to be
    // fetched.
    EXPECT_FALSE(QFileInfo::exists(stalePath()));
    EXPECT_TRUE(QFileInfo::exists(bed->llmPath(LlmModel::e2b)));

    // Put back, because the first half of the test has just removed it.
    orvane::test::ModelTestBed::writeFile(stalePath(), "an old LiteRT-LM model");
    syncWait(service->deleteLanguageModel());
    EXPECT_FALSE(QFileInfo::exists(stalePath()));
    EXPECT_FALSE(QFileInfo::exists(bed->llmPath(LlmModel::e2b)));
    EXPECT_FALSE(syncWait(runtime->isInstalled(u"gemma-4-E2B-it.gguf"_s)));
}
