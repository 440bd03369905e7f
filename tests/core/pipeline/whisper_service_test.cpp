/*
 * Tests WhisperService through three replaceable hooks: fetching the model, setting up the GPU and
 * creating the engine. The hooks append to one list, calls, so a test can check both which steps
 * ran and in what order. A transcription loads the service first if needed, sends a request to the
 * scripted engine, cleans the answer and counts as in flight meanwhile, which is what waitIdle
 * watches. The last test covers the cleaning function alone.
 */
#include "core/pipeline/whisper_service.h"

#include "core/app/app_folders.h"
#include "core/pipeline/whisper_artifacts.h"
#include "platform/speech/scripted_speech_engine.h"
#include "platform/speech/speech_exception.h"

#include "engine_test_support.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFile>
#include <QSemaphore>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace std::chrono_literals;
using orvane::test::startInBackground;
using orvane::test::syncWait;
using orvane::test::waitUntil;

namespace {

class DownloadFailed : public std::runtime_error
{
public:
    DownloadFailed()
        : std::runtime_error("Download failed (HTTP 503)")
    {
    }
};

class WhisperServiceTest : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The roots are set through static functions and so are shared by the whole process;
        // TearDown puts them back for the tests that follow.
        AppFolders::setRootsForTesting(dir(), dir(), dir());
    }
    void TearDown() override { AppFolders::resetRootsForTesting(); }

    WhisperService::Hooks hooks()
    {
        WhisperService::Hooks hooks;
        hooks.downloadAndVerifyModel = [this](QString path, QString fileName, WhisperService::Progress onProgress) {
            return download(this, std::move(path), std::move(fileName), std::move(onProgress));
        };
        hooks.configureAsrGpu = [this](bool useGpu, int device) { return configure(this, useGpu, device); };
        // The engine member is read when the service asks for it, so a test may replace it before
        // the first load.
        hooks.createEngine = [this] {
            calls.append(QStringLiteral("create"));
            return std::shared_ptr<SpeechEngine>(engine);
        };
        return hooks;
    }

    static QCoro::Task<void> download(WhisperServiceTest *t, QString path, QString fileName,
                                      WhisperService::Progress onProgress)
    {
        t->calls.append(QStringLiteral("download ") + fileName);
        if (t->failDownload)
            throw DownloadFailed();
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the model");
        file.write("weights");
        if (onProgress)
            onProgress(1.0);
        co_return;
    }

    static QCoro::Task<void> configure(WhisperServiceTest *t, bool useGpu, int device)
    {
        t->calls.append(QStringLiteral("configure %1 %2").arg(useGpu).arg(device));
        co_return;
    }

    void writeModel(const QByteArray &bytes)
    {
        QFile file(path(QStringLiteral("ggml-base.bin")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QStringList calls;
    bool failDownload = false;
    // The file name selects the answer: "broken.wav" gives a failure, other names a text with
    // stray spaces and two annotations for the service to clean.
    std::shared_ptr<ScriptedSpeechEngine> engine = std::make_shared<ScriptedSpeechEngine>(
        [](const QString &, const SpeechRequest &request) {
            if (request.audio.endsWith(QStringLiteral("broken.wav")))
                return SpeechEngine::failureAnswer(QStringLiteral("failed to read the WAV file"));
            return SpeechEngine::textAnswer(QStringLiteral("  hello [ Music ] world [BLANK_AUDIO] "));
        });
};

} // namespace

TEST_F(WhisperServiceTest, EnsureLoadedDownloadsAMissingModelThenConfiguresTheGpuBeforeCreatingTheRecogniser)
{
    WhisperService service(QStringLiteral("base"), true, 2, hooks());
    QList<double> progress;
    syncWait(service.ensureLoaded([&](double f) { progress.append(f); }));
    // The second call must find the service loaded: the list checked below holds a single
    // download, configure and create.
    syncWait(service.ensureLoaded());

    EXPECT_EQ(calls, (QStringList{QStringLiteral("download ggml-base.bin"), QStringLiteral("configure 1 2"),
                                  QStringLiteral("create")}));
    EXPECT_EQ(progress, QList<double>{1.0});
    EXPECT_EQ(service.modelFilePath(), dir() + QStringLiteral("/ggml-base.bin"));
    EXPECT_TRUE(service.hasRecognizer());

    // The model file is left from the first service. No device is given here, which reaches the
    // hook as -1.
    WhisperService cpu(QStringLiteral("base"), false, std::nullopt, hooks());
    calls.clear();
    syncWait(cpu.ensureLoaded());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("configure 0 -1"), QStringLiteral("create")}))
        << "a present file is neither downloaded nor verified again";
}

TEST_F(WhisperServiceTest, AnEmptyModelFileIsDownloadedAgainAndADownloadFailurePassesOn)
{
    // A file of 0 bytes exists but counts as missing, so the load has to start with a download.
    writeModel({});
    failDownload = true;
    WhisperService service(QStringLiteral("base"), false, std::nullopt, hooks());
    EXPECT_THROW(syncWait(service.ensureLoaded()), DownloadFailed);
    EXPECT_FALSE(service.hasRecognizer());

    // The same service is tried again, which shows that a failed load does not block a later one.
    failDownload = false;
    syncWait(service.ensureLoaded());
    EXPECT_EQ(calls.first(), QStringLiteral("download ggml-base.bin"));
    EXPECT_EQ(calls.count(QStringLiteral("download ggml-base.bin")), 2);
    EXPECT_TRUE(service.hasRecognizer());
}

TEST_F(WhisperServiceTest, TranscribeWavSendsTheFixedRequestAndCleansTheText)
{
    writeModel("weights");
    WhisperService service(QStringLiteral("base"), false, std::nullopt, hooks());
    // No ensureLoaded call comes first: transcribeWav loads the model and the engine by itself.
    EXPECT_EQ(syncWait(service.transcribeWav(QStringLiteral("/tmp/orvane_chunk_1.wav"))), QStringLiteral("hello world"));

    ASSERT_EQ(engine->served().size(), 1);
    const auto served = engine->served().first();
    EXPECT_EQ(served.modelPath, service.modelFilePath());
    const SpeechRequest &r = served.request;
    EXPECT_EQ(r.audio, QStringLiteral("/tmp/orvane_chunk_1.wav"));
    EXPECT_EQ(r.threads, 6);
    EXPECT_EQ(r.processors, 1);
    EXPECT_EQ(r.language, QStringLiteral("auto"));
    EXPECT_FALSE(r.translate || r.timestamps || r.specialTokens || r.splitOnWord || r.speakerTurns || r.speedUp
                 || r.verbose);
    EXPECT_TRUE(r.temperatureFallback);
    EXPECT_EQ(r.vad, VadMode::automatic);

    // EXPECT_THROW would check the type alone; the message has to be compared as well.
    try {
        syncWait(service.transcribeWav(QStringLiteral("broken.wav")));
        ADD_FAILURE() << "a failed answer must throw";
    } catch (const SpeechRecognitionException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("failed to read the WAV file"));
    }
    // The count has to drop on the throwing path too, or waitIdle would have a transcription to
    // wait for that has already failed.
    EXPECT_EQ(service.inFlight(), 0);
}

TEST_F(WhisperServiceTest, WaitIdleCompletesWhenTheLastTranscriptionEndsAndDisposeKeepsTheModelPath)
{
    writeModel("weights");
    // The semaphore starts at 0, so the engine blocks in acquire until the test releases it. The
    // handler holds its own shared pointer to it.
    auto release = std::make_shared<QSemaphore>();
    engine = std::make_shared<ScriptedSpeechEngine>([release](const QString &, const SpeechRequest &) {
        release->acquire();
        return SpeechEngine::textAnswer(QStringLiteral("done"));
    });
    WhisperService service(QStringLiteral("base"), false, std::nullopt, hooks());
    syncWait(service.waitIdle(), 1s); // nothing running: at once

    auto transcription = startInBackground(service.transcribeWav(QStringLiteral("a.wav")));
    // The request is listed in served before it is answered, so at this point it has reached the
    // engine and cannot finish yet.
    ASSERT_TRUE(waitUntil([&] { return service.inFlight() == 1 && engine->served().size() == 1; }));
    auto idle = startInBackground(service.waitIdle());
    EXPECT_FALSE(waitUntil([&] { return idle->done; }, 100ms));

    release->release();
    ASSERT_TRUE(waitUntil([&] { return idle->done; }));
    // Idle must not be signalled ahead of the result, so the transcription is checked without
    // another wait.
    EXPECT_TRUE(transcription->done);
    EXPECT_EQ(transcription->value, QStringLiteral("done"));

    syncWait(service.dispose());
    EXPECT_FALSE(service.hasRecognizer());
    calls.clear();
    // Released ahead of the call, since the handler acquires once per request and would otherwise
    // block the transcription below.
    release->release();
    syncWait(service.transcribeWav(QStringLiteral("b.wav")));
    // The engine is gone after dispose but the model file is still in place, so the reload has no
    // download step.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("configure 0 -1"), QStringLiteral("create")}));
}

TEST(WhisperArtifacts, BracketedAnnotationsOfLettersGoAndOthersStay)
{
    // Letters, underscores and spaces between brackets mark an annotation; the digits and colon of
    // "[00:01]" or the "!" of "[Music!]" keep the text. Removal leaves the space in front, which
    // is why "ok [laughs]." turns into "ok .", and the line feed and tab fold into one space.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("[BLANK_AUDIO]"), QString()},
        {QStringLiteral("hello [ Music ] world"), QStringLiteral("hello world")},
        {QStringLiteral("[00:01]"), QStringLiteral("[00:01]")},
        {QStringLiteral("ok [laughs]. Next\n\tline"), QStringLiteral("ok . Next line")},
        {QStringLiteral("[Music!]"), QStringLiteral("[Music!]")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(stripWhisperArtifacts(input), expected) << input.toStdString();
}
