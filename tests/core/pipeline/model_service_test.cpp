/*
 * Exercises a service that loads, unloads, downloads and deletes a speech model and a language
 * model, against a test bed that records what the service asks for. The first fixture builds the
 * bed and services on top of it; a test places model files, runs the service's tasks with syncWait
 * or startInBackground, then reads the bed's counters and call lists. The derived fixture adds a
 * local HTTP store with a signed manifest, so that downloads go through streamDownload and
 * ModelVerifier. Tests that need overlapping work park it on a gate or semaphore, start the
 * competing task, and only then open it.
 */
#include "core/pipeline/model_service.h"

#include "core/app/event_log.h"
#include "core/pipeline/model_exceptions.h"
#include "core/pipeline/model_store.h"
#include "core/pipeline/model_verifier.h"
#include "platform/llm/llm_runtime_exception.h"

#include "engine_test_support.h"
#include "model_store_server.h"
#include "signing_key.h"
#include "support/model_test_bed.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;
using orvane::test::ModelTestBed;
using orvane::test::startInBackground;
using orvane::test::syncWait;
using orvane::test::waitUntil;

namespace {

// Services made in one test share one bed, so its counters add up over all of them; a test that
// makes several services has to reset a counter or allow for the earlier ones.
class ModelServiceTest : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        // The bed is built from dir(), which belongs to the base fixture, so the base set-up has
        // to run first.
        TempDirTest::SetUp();
        bed = std::make_unique<ModelTestBed>(dir());
    }
    void TearDown() override { bed.reset(); }

    // The defaults leave both flags false and the optional number unset, so tests that care about
    // GPU configuration pass their own config.
    std::shared_ptr<ModelService> makeService(ModelServiceConfig config = {u"base"_s, false, false, std::nullopt,
                                                                            LlmModel::e2b})
    {
        return std::make_shared<ModelService>(std::move(config), bed->environment());
    }
    void writeBothModels()
    {
        ModelTestBed::writeSpeechModel(u"base"_s);
        bed->writeLlm(LlmModel::e2b);
    }

    // Gates and failure counts set here still reach a service that was made earlier; several tests
    // call makeService() first and set configureGate afterwards.
    std::unique_ptr<ModelTestBed> bed;
};

} // namespace

// Holds the load at its configure step so that two calls are certain to overlap, then counts the
// side effects: one configure call, one engine, one install and one model request mean that the
// second caller joined the first load.
TEST_F(ModelServiceTest, ConcurrentLoadsShareOneLoadThatOpensBothModels)
{
    writeBothModels();
    auto service = makeService({u"base"_s, true, true, 3, LlmModel::e2b});
    // The gate must be in place before the first call, otherwise that load could finish before the
    // second caller arrives and the test would no longer cover sharing.
    bed->configureGate = std::make_shared<Completion>();

    auto first = startInBackground(service->ensureLoaded());
    auto second = startInBackground(service->ensureLoaded());
    ASSERT_FALSE(first->done || second->done);
    // The gate is taken out of the bed before it completes, so later configure steps find none and
    // run straight through. The pointer returned by exchange keeps the gate alive during
    // complete().
    std::exchange(bed->configureGate, nullptr)->complete();
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));

    EXPECT_FALSE(first->error || second->error);
    // The numbers come from the config: the third field is true and the fourth is 3, giving
    // "configure 1 3". The download fixture passes 1 as the fourth field and gets "configure 1 1".
    EXPECT_EQ(bed->calls, QStringList{u"configure 1 3"_s});
    EXPECT_EQ(bed->enginesCreated, 1);
    ASSERT_EQ(bed->runtime->installs().size(), 1);
    EXPECT_EQ(bed->runtime->installs().first().modelType, RuntimeModelType::gemmaIt);
    EXPECT_EQ(bed->runtime->installs().first().path, bed->llmPath(LlmModel::e2b));
    // A list with a single pair also proves that the second caller did not request the model
    // again.
    EXPECT_EQ(bed->runtime->activeModelRequests(),
              (QList<std::pair<int, PreferredBackend>>{{8192, PreferredBackend::gpu}}));
    ASSERT_TRUE(service->whisper() && service->gemma() && service->inferenceModel());
    EXPECT_EQ(service->gemma()->charBudget(), 12000);
    EXPECT_EQ(service->llmLabel(), u"Gemma4 E2B"_s);

    syncWait(service->ensureLoaded());
    EXPECT_EQ(bed->enginesCreated, 1) << "a finished load serves later callers";
}

// A failed load must not be remembered. Both waiters get the error of the one attempt they shared,
// and a later call starts afresh.
TEST_F(ModelServiceTest, AFailedLoadReachesEveryWaiterAndTheNextCallLoadsAgain)
{
    writeBothModels();
    auto service = makeService();
    // Only the next engine creation fails, so the retry at the end succeeds with no further change
    // to the bed.
    bed->failEngineCreations = 1;
    bed->configureGate = std::make_shared<Completion>();

    auto first = startInBackground(service->ensureLoaded());
    auto second = startInBackground(service->ensureLoaded());
    std::exchange(bed->configureGate, nullptr)->complete();
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_TRUE(first->error && second->error);
    // The failed creation is counted too: 1 here means both callers shared one attempt, and the
    // retry below brings it to 2.
    EXPECT_EQ(bed->enginesCreated, 1);
    EXPECT_FALSE(service->whisper());

    syncWait(service->ensureLoaded());
    EXPECT_EQ(bed->enginesCreated, 2);
    EXPECT_TRUE(service->gemma());
}

// Covers missing and zero-length files for each model in turn. The load has to check both files
// before it creates an engine or installs anything, so a good speech model does not get opened
// when the language model is absent.
TEST_F(ModelServiceTest, AMissingOrEmptyModelFileFailsTheLoadBeforeAnythingOpens)
{
    // Empty bytes alone mean that no file is written; with the matching flag set they mean a file
    // of zero length. For "empty language model", llm is empty and writeEmptyLlm is true, so
    // writeLlm() runs with no bytes.
    const struct {
        const char *what;
        QByteArray speech; // empty: no file written
        QByteArray llm;
        bool writeEmptySpeech;
        bool writeEmptyLlm;
        bool speechPresent;
    } cases[] = {
        {"no speech model", {}, "weights", false, false, false},
        {"empty speech model", {}, "weights", true, false, false},
        {"no language model", "weights", {}, false, false, true},
        {"empty language model", "weights", {}, false, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so files left by the previous case have to go before this
        // one sets up its own.
        QFile::remove(ModelTestBed::speechModelPath(u"base"_s));
        QFile::remove(bed->llmPath(LlmModel::e2b));
        if (!c.speech.isEmpty() || c.writeEmptySpeech)
            ModelTestBed::writeSpeechModel(u"base"_s, c.speech);
        if (!c.llm.isEmpty() || c.writeEmptyLlm)
            bed->writeLlm(LlmModel::e2b, c.llm);
        // A fresh service for each case keeps the outcome of an earlier load from influencing this
        // one.
        auto service = makeService();

        EXPECT_FALSE(syncWait(service->modelsDownloaded()));
        EXPECT_EQ(syncWait(service->transcriptModelDownloaded()), c.speechPresent);
        try {
            syncWait(service->ensureLoaded());
            // ADD_FAILURE records the failure without leaving the function, so the remaining
            // checks of this case still run. The try block is used because the message is checked
            // as well as the type.
            ADD_FAILURE() << "the load must fail";
        } catch (const ModelsNotDownloadedException &e) {
            EXPECT_STREQ(e.what(), "On-device models are not downloaded.");
        }
        EXPECT_EQ(bed->enginesCreated, 0);
        EXPECT_TRUE(bed->runtime->installs().isEmpty());

        // The live preview needs only the speech model.
        if (c.speechPresent) {
            syncWait(service->ensureWhisperLoaded());
            EXPECT_TRUE(service->whisper());
            // The bed counts across cases. Without this reset the engine opened here for the third
            // case would break the fourth case's expectation of 0.
            bed->enginesCreated = 0;
        } else {
            EXPECT_THROW(syncWait(service->ensureWhisperLoaded()), ModelsNotDownloadedException);
        }
    }
}

// Presence depends on the models named in the config, not on whether some model exists. With
// "small" and e4b on disk, a service set to "base" and e4b reports the pair as absent but its
// language model as present.
TEST_F(ModelServiceTest, PresenceChecksLookAtTheFilesOfTheServicesModels)
{
    ModelTestBed::writeSpeechModel(u"small"_s);
    bed->writeLlm(LlmModel::e4b);
    auto service = makeService({u"small"_s, false, false, std::nullopt, LlmModel::e4b});
    EXPECT_TRUE(syncWait(service->modelsDownloaded()));
    // whisperDownloaded() goes by the name it is given, so it can answer for a model other than
    // the configured one.
    EXPECT_TRUE(syncWait(service->whisperDownloaded(u"small"_s)));
    EXPECT_FALSE(syncWait(service->whisperDownloaded(u"large-v3-turbo"_s)));

    auto other = makeService({u"base"_s, false, false, std::nullopt, LlmModel::e4b});
    EXPECT_FALSE(syncWait(other->modelsDownloaded()));
    EXPECT_TRUE(syncWait(other->languageModelDownloaded()));
}

// Pins the order of an unload: generation is halted first, then the running transcription is
// allowed to finish, and only then are the models closed and the service's pointers cleared.
TEST_F(ModelServiceTest, UnloadHaltsGenerationWaitsForTheRecogniserThenClosesEverything)
{
    writeBothModels();
    // The semaphore starts with no permits, so the first transcription blocks inside the engine
    // until the test releases one. The lambda holds its own shared pointer, which keeps the
    // semaphore alive as long as the engine may use it.
    auto hold = std::make_shared<QSemaphore>();
    bed->speechEngine = std::make_shared<ScriptedSpeechEngine>([hold](const QString &, const SpeechRequest &) {
        hold->acquire();
        return SpeechEngine::textAnswer(u"words"_s);
    });
    auto service = makeService();
    syncWait(service->ensureLoaded());
    // The service drops its pointer during the unload, so the test keeps its own to ask about the
    // halt.
    const auto gemma = service->gemma();

    auto transcription = startInBackground(service->whisper()->transcribeWav(path(u"a.wav"_s)));
    // The unload may start only after the engine has taken the request; otherwise it could find no
    // transcription to wait for.
    ASSERT_TRUE(waitUntil([&] { return bed->speechEngine->served().size() == 1; }));
    auto unloading = startInBackground(service->unload());
    ASSERT_TRUE(waitUntil([&] { return gemma->isHalted(); }));
    // This wait is meant to time out: after 100 ms the unload must still be queued behind the
    // blocked transcription.
    EXPECT_FALSE(waitUntil([&] { return unloading->done; }, 100ms));
    EXPECT_FALSE(bed->runtime->modelClosed()) << "nothing closes while a transcription runs";

    hold->release();
    ASSERT_TRUE(waitUntil([&] { return unloading->done && transcription->done; }));
    EXPECT_EQ(transcription->value, u"words"_s);
    EXPECT_TRUE(bed->runtime->modelClosed());
    EXPECT_FALSE(service->whisper() || service->gemma() || service->inferenceModel());

    // The first permit was used up by the transcription. A spare one keeps any recognition during
    // the reload from blocking on the empty semaphore.
    hold->release();
    syncWait(service->ensureLoaded());
    // One request per load: the second entry shows that the load after the unload opened the model
    // again.
    EXPECT_EQ(bed->runtime->activeModelRequests().size(), 2) << "the loads were forgotten";
}

// Follows the use count through a deferred unload. With two holders, disposeWhenIdle() only marks
// the service; the release from 2 to 1 leaves the models loaded, and the one from 1 to 0 unloads
// them and clears the mark.
TEST_F(ModelServiceTest, AHeldServiceUnloadsWhenItsLastHolderLetsGo)
{
    writeBothModels();
    auto service = makeService();
    // retain() returns the count before the call, hence 0 for the first holder and 1 for the
    // second.
    EXPECT_EQ(service->retain(), 0);
    EXPECT_EQ(service->retain(), 1);
    syncWait(service->ensureLoaded());

    service->disposeWhenIdle();
    EXPECT_TRUE(service->disposePending());
    syncWait(service->release());
    EXPECT_EQ(service->useCount(), 1);
    EXPECT_TRUE(service->gemma());

    syncWait(service->release());
    EXPECT_EQ(service->useCount(), 0);
    EXPECT_FALSE(service->disposePending());
    EXPECT_FALSE(service->whisper() || service->gemma());
    EXPECT_TRUE(bed->runtime->modelClosed());

    syncWait(service->release());
    EXPECT_EQ(service->useCount(), 0) << "never below zero";
}

// Nobody has retained this service, so disposeWhenIdle() starts the unload immediately and leaves
// nothing pending. The unload waits for the parked load instead of cancelling it, which is why the
// load still ends without an error.
TEST_F(ModelServiceTest, AnIdleServiceUnloadsAtOnceEvenWithALoadInProgress)
{
    writeBothModels();
    auto service = makeService();
    bed->configureGate = std::make_shared<Completion>();
    auto loading = startInBackground(service->ensureLoaded());

    service->disposeWhenIdle();
    EXPECT_FALSE(service->disposePending());
    std::exchange(bed->configureGate, nullptr)->complete();
    // The test gets no task to wait on for this unload, so it polls for its effects: the load
    // done, the runtime's model closed and the recogniser gone.
    ASSERT_TRUE(waitUntil([&] { return loading->done && bed->runtime->modelClosed() && !service->whisper(); }));
    EXPECT_FALSE(loading->error);
    EXPECT_FALSE(service->gemma()) << "what the load opened was closed by the unload that waited for it";
}

// Deletes the language model first and the speech model second, checking that each deletion closes
// just its own model, removes the file and makes later loads look at the disk again.
TEST_F(ModelServiceTest, DeletionsCloseWhatTheyDeleteAndForgetTheLoads)
{
    writeBothModels();
    auto service = makeService();
    syncWait(service->ensureLoaded());
    syncWait(service->removeLanguageModelFile(LlmModel::minicpm)); // no file: nothing to do

    syncWait(service->deleteLanguageModel());
    EXPECT_FALSE(QFileInfo::exists(bed->llmPath(LlmModel::e2b)));
    // Removing the file is not enough: the runtime must also stop listing the model as installed.
    EXPECT_FALSE(syncWait(bed->runtime->isInstalled(u"gemma-4-E2B-it.gguf"_s)));
    EXPECT_TRUE(bed->runtime->modelClosed());
    EXPECT_FALSE(service->gemma() || service->inferenceModel());
    EXPECT_TRUE(service->whisper()) << "the recogniser stays";

    syncWait(service->deleteTranscriptModels());
    EXPECT_FALSE(QFileInfo::exists(ModelTestBed::speechModelPath(u"base"_s)));
    EXPECT_FALSE(service->whisper());
    // An earlier load had succeeded, so an exception here shows that its result was dropped and
    // the files were checked anew.
    EXPECT_THROW(syncWait(service->ensureLoaded()), ModelsNotDownloadedException);
    EXPECT_THROW(syncWait(service->ensureWhisperLoaded()), ModelsNotDownloadedException);
    syncWait(service->deleteTranscriptModels()); // no file: nothing to do
}

// Both files are present, so the failure must come from the absent runtime and not from the
// download check.
TEST_F(ModelServiceTest, WithoutARuntimeTheLanguageModelCannotLoad)
{
    writeBothModels();
    auto environment = bed->environment();
    // Only this local copy of the environment loses its runtime; the bed keeps its own.
    environment.runtime.reset();
    auto service = std::make_shared<ModelService>(ModelServiceConfig{u"base"_s, false, false, std::nullopt,
                                                                     LlmModel::e2b},
                                                  environment);
    EXPECT_THROW(syncWait(service->ensureLoaded()), LlmRuntimeException);
    // Deleting a file has to work without a runtime, where there is no installed model to remove.
    syncWait(service->removeLanguageModelFile(LlmModel::e2b));
    EXPECT_FALSE(QFileInfo::exists(bed->llmPath(LlmModel::e2b)));
}

// Downloads against a model store on 127.0.0.1 with a manifest signed by the test's key.
class ModelServiceDownloadTest : public ModelServiceTest
{
protected:
    // EventLog is reached through static calls, so its state outlives a single test; it is reset
    // here before init() and again in TearDown(). The server member is already listening by now,
    // so baseUrl() carries its real port.
    void SetUp() override
    {
        ModelServiceTest::SetUp();
        EventLog::resetForTesting();
        syncWait(EventLog::init());
        base = std::make_unique<ModelStoreBaseUrlOverride>(server.baseUrl());
        verifier = std::make_unique<ModelVerifier>(key.publicKey());
    }
    void TearDown() override
    {
        EventLog::resetForTesting();
        base.reset();
        ModelServiceTest::TearDown();
    }

    // Replaces the bed's download and verify steps with streamDownload and the fixture's verifier,
    // while loading still goes through the bed.
    std::shared_ptr<ModelService> makeStoreService(LlmModel llm = LlmModel::e2b)
    {
        auto environment = bed->environment();
        // The service supplies five arguments and streamDownload takes six; the fifth is passed as
        // nullptr.
        environment.download = [](QString destination, DownloadProgress onProgress, QString url,
                                  DownloadCancelToken cancel, QString notificationGroup) {
            return streamDownload(std::move(destination), std::move(onProgress), std::move(url), std::move(cancel),
                                  nullptr, std::move(notificationGroup));
        };
        // This captures the fixture, so a download must end before the fixture goes away. The
        // tests ensure that by waiting with syncWait.
        environment.verify = [this](QString path, QString fileName) {
            return verifier->verifyDownloadedArtifact(std::move(path), std::move(fileName));
        };
        return std::make_shared<ModelService>(ModelServiceConfig{u"base"_s, false, true, 1, llm}, environment);
    }

    // Serves `files` and a manifest signed over their digests (or over `digestOverride`).
    void publish(const QList<std::pair<QString, QByteArray>> &files, const QString &digestOverride = {})
    {
        // Each call replaces the whole manifest. Files from an earlier call are still served but
        // are no longer listed in it.
        QStringList entries;
        for (const auto &[name, bytes] : files) {
            server.set(u"/models/"_s + name, {200, bytes});
            // The digest is SHA-256 written as 64 lower-case hex digits.
            const QString digest = digestOverride.isEmpty()
                ? QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
                : digestOverride;
            entries.append(u"\"%1\":\"%2\""_s.arg(name, digest));
        }
        // The signature covers exact bytes, so the same array is both served and signed. Two files
        // a and b give {"artifacts":{"a":"...","b":"..."}}.
        const QByteArray manifest = (u"{\"artifacts\":{"_s + entries.join(u',') + u"}}"_s).toUtf8();
        server.set(u"/models/manifest.json"_s, {200, manifest});
        server.set(u"/models/manifest.json.sig"_s, {200, key.sign(manifest)});
    }

    // If there is no log the result is an empty string, so a check for a line fails normally
    // instead of reading an empty optional.
    static QString logText() { return syncWait(EventLog::readForSubmission()).value_or(QString()); }

    test::ModelStoreServer server;
    test::SigningKey key;
    std::unique_ptr<ModelStoreBaseUrlOverride> base;
    std::unique_ptr<ModelVerifier> verifier;
};

TEST_F(ModelServiceDownloadTest, LanguageModelIsDownloadedVerifiedAndInstalled)
{
    publish({{u"gemma-4-E2B-it.gguf"_s, QByteArray(64 * 1024, 'g')}});
    auto service = makeStoreService();
    QStringList stages;
    QList<double> fractions;
    syncWait(service->downloadLanguageModel([&](const QString &stage, double fraction) {
        stages.append(stage);
        fractions.append(fraction);
    }));

    EXPECT_EQ(QFileInfo(bed->llmPath(LlmModel::e2b)).size(), 64 * 1024);
    // last() needs a non-empty list, so this has to be an ASSERT that stops the test.
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_EQ(fractions.last(), 1.0);
    // Progress is reported many times under the same stage name; folding the repeats leaves the
    // set of stages that occurred.
    stages.removeDuplicates();
    EXPECT_EQ(stages, QStringList{u"Language model"_s});
    ASSERT_EQ(bed->runtime->installs().size(), 1);
    EXPECT_EQ(bed->runtime->installs().first().path, bed->llmPath(LlmModel::e2b));
    EXPECT_FALSE(service->gemma()) << "a download loads nothing";
}

// The store offers different bytes under the same name. Zero hits on both the file and the
// manifest show that the copy on disk was used as it is, and only the install step ran.
TEST_F(ModelServiceDownloadTest, APresentLanguageModelIsOnlyInstalled)
{
    bed->writeLlm(LlmModel::e4b, "already here");
    publish({{u"gemma-4-E4B-it.gguf"_s, "newer"}});
    auto service = makeStoreService(LlmModel::e4b);
    syncWait(service->downloadLanguageModel());

    EXPECT_EQ(server.hits(u"/models/gemma-4-E4B-it.gguf"_s), 0);
    EXPECT_EQ(server.hits(u"/models/manifest.json"_s), 0) << "not verified again";
    ASSERT_EQ(bed->runtime->installs().size(), 1);
    EXPECT_EQ(bed->runtime->installs().first().path, bed->llmPath(LlmModel::e4b));
}

// An engine is created once during the download, yet whisper() stays null afterwards: the download
// tries the model out and does not leave it loaded.
TEST_F(ModelServiceDownloadTest, TranscriptDownloadVerifiesAndConfiguresButKeepsNoRecogniser)
{
    publish({{u"ggml-base.bin"_s, "speech weights"}});
    auto service = makeStoreService();
    QStringList stages;
    syncWait(service->downloadTranscriptModels([&](const QString &stage, double) { stages.append(stage); }));

    EXPECT_TRUE(syncWait(service->transcriptModelDownloaded()));
    EXPECT_EQ(stages.last(), u"Transcription model"_s);
    EXPECT_EQ(bed->calls, QStringList{u"configure 1 1"_s});
    EXPECT_EQ(bed->enginesCreated, 1);
    EXPECT_FALSE(service->whisper());
}

TEST_F(ModelServiceDownloadTest, DownloadModelsFetchesSpeechThenLanguageModel)
{
    publish({{u"ggml-base.bin"_s, "speech"}, {u"gemma-4-E2B-it.gguf"_s, "language"}});
    auto service = makeStoreService();
    QStringList stages;
    syncWait(service->downloadModels([&](const QString &stage, double) {
        // Only consecutive repeats are folded, so a return to the speech stage after the language
        // stage would appear as a third entry and fail the comparison.
        if (stages.isEmpty() || stages.last() != stage)
            stages.append(stage);
    }));
    EXPECT_EQ(stages, (QStringList{u"Transcription model"_s, u"Language model"_s}));
    EXPECT_TRUE(syncWait(service->modelsDownloaded()));
}

TEST_F(ModelServiceDownloadTest, AFailedDownloadIsLoggedWithItsKindAndPassedOn)
{
    // The token is cancelled before the download starts, so the outcome does not depend on timing.
    DownloadCancelToken cancelled;
    cancelled.cancel();
    // The order of the cases matters. Nothing is published until the third case, so the first two
    // meet a store that answers 404 for every path.
    const struct {
        const char *what;
        bool speech;
        bool badDigest;
        bool cancel;
        QString line;
    } cases[] = {
        {"speech model missing from the store", true, false, false, u"model.download-failed whisper ModelStoreException"_s},
        {"language model missing from the store", false, false, false, u"model.download-failed llm ModelStoreException"_s},
        {"language model with a wrong digest", false, true, false, u"model.download-failed llm ModelIntegrityException"_s},
        {"language model cancelled", false, false, true, u"model.download-failed llm DownloadCancelledException"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // 64 zeros have the form of a digest but do not match the content, so the download
        // completes and the verification fails.
        if (c.badDigest)
            publish({{u"gemma-4-E2B-it.gguf"_s, "tampered"}}, QString(64, u'0'));
        auto service = makeStoreService();
        if (c.speech)
            EXPECT_THROW(syncWait(service->downloadTranscriptModels()), ModelStoreException);
        else if (c.badDigest)
            EXPECT_THROW(syncWait(service->downloadLanguageModel()), ModelIntegrityException);
        else if (c.cancel)
            EXPECT_THROW(syncWait(service->downloadLanguageModel({}, cancelled)), DownloadCancelledException);
        else
            EXPECT_THROW(syncWait(service->downloadLanguageModel()), ModelStoreException);

        // The log is not cleared between cases, but the four expected lines all differ, so a line
        // from an earlier case cannot satisfy a later one. The trailing newline makes sure that
        // the exception name ends there.
        EXPECT_TRUE(logText().contains(c.line + u'\n')) << logText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(bed->llmPath(LlmModel::e2b)));
        EXPECT_TRUE(bed->runtime->installs().isEmpty());
    }
}
