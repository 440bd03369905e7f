/*
 * Pins down what the model catalogs derive from a model choice: size labels, character budgets,
 * file names, download addresses and the default selection. The address tests swap the store's
 * base URL through a scoped override and only compare strings, so nothing has to listen there. The
 * last test works on real files in a temporary folder, because a model counts as downloaded by
 * what is on disk.
 */
#include "core/pipeline/asr_catalog.h"
#include "core/pipeline/llm_catalog.h"
#include "core/pipeline/model_store.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;

TEST(ModelCatalog, SizeLabelsRoundToOneDecimalAndDropWholeDecimals)
{
    // Ties round up: 1050 MB is 1.05 GB and reads 1.1. The 2550 row is the delicate one, since the
    // double nearest to 2.55 lies just below it and plain one-decimal formatting would print 2.5.
    // The 1950 row rounds to 2.0 first and then loses its decimal.
    const struct {
        int mb;
        QString label;
    } cases[] = {
        {999, u"about 999 MB"_s},  {1000, u"about 1 GB"_s},   {2450, u"about 2.5 GB"_s},
        {1950, u"about 2 GB"_s},   {2000, u"about 2 GB"_s},   {2400, u"about 2.4 GB"_s},
        {3660, u"about 3.7 GB"_s}, {1050, u"about 1.1 GB"_s}, {2550, u"about 2.6 GB"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(approxSizeLabel(c.mb), c.label) << c.mb;
}

TEST(ModelCatalog, DownloadSizesOfTheDefaultModel)
{
    EXPECT_EQ(llmSpec(LlmModel::e2b).downloadSize(), u"about 2.4 GB"_s);
    // 2400 MB of language model plus about 150 MB of speech model.
    EXPECT_EQ(firstRunDownloadSize(LlmModel::e2b), u"about 2.6 GB"_s);
}

TEST(ModelCatalog, CharacterBudgetFollowsTheContextLength)
{
    // Half the context gives half the budget, so both rows have the same ratio of characters to
    // tokens.
    EXPECT_EQ(shapingCharBudget(8192), 12000);
    EXPECT_EQ(shapingCharBudget(4096), 6000);
    EXPECT_EQ(shapingCharBudget(llmSpec(LlmModel::minicpm).contextTokens), 6000);
}

TEST(ModelCatalog, ResolveUsesTheSelectionOrTheDefault)
{
    EXPECT_EQ(resolveLlm(std::nullopt), LlmModel::e2b);
    EXPECT_EQ(resolveLlm(LlmModel::e4b), LlmModel::e4b);
    // Hidden from the desktop picker, but a selection written elsewhere is used unchanged.
    EXPECT_EQ(resolveLlm(LlmModel::minicpm), LlmModel::minicpm);
}

TEST(ModelCatalog, EntriesDownloadFromTheStoreUnderTheirFileNames)
{
    ModelStoreBaseUrlOverride store(u"http://127.0.0.1:9"_s);
    const QStringList expectedFiles = {u"gemma-4-E2B-it.gguf"_s, u"gemma-4-E4B-it.gguf"_s,
                                       u"MiniCPM5-1B.gguf"_s};
    QStringList names;
    for (const LlmModel model : enumValues<LlmModel>()) {
        const LlmSpec spec = llmSpec(model);
        EXPECT_EQ(spec.model, model);
        EXPECT_EQ(spec.url, u"http://127.0.0.1:9/models/"_s + spec.fileName);
        // value() gives an empty string past the end, so an enum value added without a file name
        // here fails the comparison instead of reading out of range.
        EXPECT_EQ(spec.fileName, expectedFiles.value(int(model)));
        EXPECT_EQ(spec.hiddenOnDesktop, model == LlmModel::minicpm);
        names << enumName(model);
    }
    EXPECT_EQ(names, QStringList({u"e2b"_s, u"e4b"_s, u"minicpm"_s}));
    EXPECT_EQ(llmSpec(LlmModel::e4b).label, u"Gemma4 E4B"_s);
}

TEST(ModelCatalog, TheCompiledStoreIsUsedOutsideTests)
{
    EXPECT_EQ(modelStoreBaseUrl(), compiledModelStoreBaseUrl());
    {
        // The inner scope ends the override's life before the last check, which shows that its
        // destructor puts the compiled address back.
        ModelStoreBaseUrlOverride store(u"http://127.0.0.1:9"_s);
        EXPECT_EQ(modelManifestUrl(), u"http://127.0.0.1:9/models/manifest.json"_s);
    }
    EXPECT_EQ(modelStoreBaseUrl(), compiledModelStoreBaseUrl());
}

TEST(ModelCatalog, SpeechModelSizesMapByPosition)
{
    EXPECT_EQ(asrModelName(AsrModel::base), u"base"_s);
    EXPECT_EQ(asrModelName(AsrModel::small), u"small"_s);
    EXPECT_EQ(asrModelName(AsrModel::largeTurbo), u"large-v3-turbo"_s);
    EXPECT_EQ(asrModelFileName(asrModelName(AsrModel::largeTurbo)), u"ggml-large-v3-turbo.bin"_s);
}

using ModelCatalogFiles = test::TempDirTest;

TEST_F(ModelCatalogFiles, ALanguageModelCountsAsDownloadedOnlyWithContent)
{
    const LlmFolderRoots roots{dir(), {}, {}};
    const QString path = desktopLlmPath(llmSpec(LlmModel::e2b).fileName, roots);
    EXPECT_FALSE(test::syncWait(llmModelDownloaded(LlmModel::e2b, roots)));

    ASSERT_TRUE(QDir().mkpath(desktopLlmDir(roots)));
    QFile file(path);
    // Opening for writing and closing leaves a zero-byte file, which a bare existence check would
    // take for a model.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(test::syncWait(llmModelDownloaded(LlmModel::e2b, roots)));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("model");
    file.close();
    EXPECT_TRUE(test::syncWait(llmModelDownloaded(LlmModel::e2b, roots)));
    EXPECT_FALSE(test::syncWait(llmModelDownloaded(LlmModel::e4b, roots)));
}
