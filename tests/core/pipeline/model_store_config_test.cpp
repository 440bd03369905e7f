/*
 * Checks when the application regards its model store as configured: it needs a base address and a
 * public key of 32 bytes. The tests put scoped overrides in place first, then build a service on
 * the application's own environment and compare the failure text. A local server counts requests,
 * which shows whether anything was sent.
 */
#include "core/pipeline/model_environment.h"
#include "core/pipeline/model_exceptions.h"
#include "core/pipeline/model_service.h"
#include "core/pipeline/model_store.h"
#include "core/pipeline/model_verifier.h"

#include "core/pipeline/model_store_server.h"
#include "support/model_test_bed.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::syncWait;

namespace {

// Returns the message of a ModelStoreException, or a fixed text if none was thrown, so that a
// mismatch is readable in the test output. Other exception types pass through and fail the test.
QString storeFailure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const ModelStoreException &e) {
        return e.message();
    }
    return u"(no ModelStoreException)"_s;
}

class ModelStoreConfig : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        orvane::test::TempDirTest::SetUp();
        bed = std::make_unique<orvane::test::ModelTestBed>(dir());
        server.set(u"/models/manifest.json"_s, {200, "{}"});
    }

    // The application's own environment: its store, verifier and runtime.
    std::shared_ptr<ModelService> systemService()
    {
        auto environment = ModelEnvironment::system();
        // Language model files are redirected to the bed's folders, which keeps the test away from
        // models installed on the machine.
        environment.llmRoots = bed->roots;
        environment.configureAsrGpu = {};
        return std::make_shared<ModelService>(ModelServiceConfig{u"base"_s, false, false, {}, LlmModel::e2b},
                                              environment);
    }

    std::unique_ptr<orvane::test::ModelTestBed> bed;
    orvane::test::ModelStoreServer server;
};

} // namespace

TEST_F(ModelStoreConfig, WithoutAnAddressOrAKeyEveryDownloadSaysSoAndAsksNothing)
{
    const QString text = u"This build has no model store configured."_s;
    const QByteArray key(32, 'k');
    const struct {
        const char *what;
        QString baseUrl;
        QByteArray publicKey;
    } cases[] = {{"no key", server.baseUrl(), {}}, {"no address", {}, key}, {"neither", {}, {}}};
    for (const auto &c : cases) {
        // Both overrides live for one pass of the loop, and the service is made after them so that
        // it works under this case's settings.
        const ModelStoreBaseUrlOverride base(c.baseUrl);
        const ModelStorePublicKeyOverride publicKey(c.publicKey);
        EXPECT_FALSE(modelStoreConfigured()) << c.what;
        auto service = systemService();
        EXPECT_EQ(storeFailure([&] { syncWait(service->downloadLanguageModel()); }), text) << c.what;
        EXPECT_EQ(storeFailure([&] { syncWait(service->downloadTranscriptModels()); }), text) << c.what;
        ModelVerifier verifier;
        EXPECT_EQ(storeFailure([&] { syncWait(verifier.load()); }), text) << c.what;
        EXPECT_FALSE(QFileInfo::exists(bed->llmPath(LlmModel::e2b))) << c.what;
    }
    // The server counts a request before it looks up the path, so 0 means that nothing was asked
    // for, not merely that nothing was found.
    EXPECT_EQ(server.hits(u"/models/gemma-4-E2B-it.gguf"_s), 0);
    EXPECT_EQ(server.hits(u"/models/ggml-base.bin"_s), 0);
    EXPECT_EQ(server.hits(u"/models/manifest.json"_s), 0);
}

TEST_F(ModelStoreConfig, AnAddressAndA32ByteKeyMakeAStore)
{
    const ModelStoreBaseUrlOverride base(server.baseUrl());
    {
        // The inner block ends this override before the shorter key is installed below. That key
        // has 31 bytes, one too few, and must count as no key.
        const ModelStorePublicKeyOverride publicKey(QByteArray(32, 'k'));
        EXPECT_TRUE(modelStoreConfigured());
        EXPECT_EQ(modelFileUrl(u"ggml-base.bin"_s), server.baseUrl() + u"/models/ggml-base.bin"_s);
    }
    const ModelStorePublicKeyOverride shortKey(QByteArray(31, 'k'));
    EXPECT_FALSE(modelStoreConfigured());
}
