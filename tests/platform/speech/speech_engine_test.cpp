/*
 * Exercises speech requests from audio file to answer. Helpers build WAV data by hand or have
 * tools speak words into a file, and a fixture writes a tiny model into a temporary folder.
 * runSpeechRequest then takes an engine, a model path and a request, and syncWait blocks until the
 * answer map arrives, holding "text" on success or "message" on failure. The remaining tests go
 * through the speech service, call the WAV parser and the VAD model lookup directly, or use a
 * scripted engine to check threading and exception handling without a model.
 */
#include "platform/engines/cpu_support.h"
#include "platform/speech/scripted_speech_engine.h"
#include "platform/speech/speech_engine.h"
#include "platform/speech/wav_reader.h"
#include "platform/speech/whisper_engine.h"

#include "core/pipeline/whisper_service.h"

#include "support/media_tools.h"
#include "support/model_test_bed.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/tiny_models.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using orvane::test::syncWait;

namespace {

// A RIFF/WAVE file with a LIST chunk before its data, as many writers make them.
QByteArray wavBytes(int sampleRate, int channels, const QList<qint16> &samples, int formatTag = 1, int bits = 16)
{
    QByteArray data;
    // WAV samples are little-endian, so the low byte goes first: 300 (0x012C) becomes 2C 01.
    for (qint16 s : samples) {
        data.append(char(s & 0xff));
        data.append(char((s >> 8) & 0xff));
    }
    auto le16 = [](QByteArray &out, int v) {
        out.append(char(v & 0xff));
        out.append(char((v >> 8) & 0xff));
    };
    auto le32 = [](QByteArray &out, quint32 v) {
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xff));
    };
    QByteArray out("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the fmt chunk, 14 for
    // LIST with its pad byte, 8 for the data header, then the samples. Three mono samples give 50
    // + 6 = 56, in a file of 64 bytes. A change to the chunks below must change this sum too.
    le32(out, quint32(4 + 24 + 14 + 8 + data.size()));
    out.append("WAVE");
    out.append("fmt ");
    le32(out, 16);
    le16(out, formatTag);
    le16(out, channels);
    le32(out, quint32(sampleRate));
    // Bytes per second, then bytes per frame: 16000 Hz, 2 channels and 16 bits give 64000 and 4.
    le32(out, quint32(sampleRate * channels * bits / 8));
    le16(out, channels * bits / 8);
    le16(out, bits);
    out.append("LIST");
    le32(out, 5); // odd: padded to 6
    out.append("INFO0");
    // The pad byte is not counted in the chunk's size of 5. A reader that skips exactly 5 bytes
    // lands here instead of on "data".
    out.append('\0');
    out.append("data");
    le32(out, quint32(data.size()));
    out.append(data);
    return out;
}

// Speech made at run time: espeak-ng says `words` (22.05 kHz); with `rate` set, sox resamples it
// to 16-bit mono PCM at that rate.
QString speak(const QString &folder, const QString &words, int rate)
{
    // Both names are fixed within the folder, so calls share raw.wav, and calls with the same rate
    // share the result as well. The rate in the name keeps one test's 16000 and 22050 files apart.
    const QString raw = folder + QStringLiteral("/raw.wav");
    const QString wav = folder + QStringLiteral("/speech-%1.wav").arg(rate);
    // The helper returns a path, so gtest's ASSERT macros, which need a void function, do not fit
    // here. The exception ends the calling test as a failure.
    if (const QString error = orvane::test::makeSpeech(raw, words); !error.isEmpty())
        throw std::runtime_error(error.toStdString());
    const QString error = orvane::test::runTool(
        QStringLiteral("sox"), {raw, QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                                QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wav});
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    return wav;
}

// The tiny speech model in a temporary folder; skips on a processor the engine cannot run on.
class WhisperEngineTest : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        orvane::test::TempDirTest::SetUp();
        // GTEST_SKIP returns from SetUp at once, so no model is written, and gtest then leaves out
        // the test body.
        if (!probeCpu().runsEngines())
            GTEST_SKIP() << "this processor lacks AVX2, FMA or F16C, which the engines need";
        model = path(QStringLiteral("ggml-base.bin"));
        orvane::test::writeTinyWhisperModel(model);
    }

    SpeechRequest request(const QString &audio) const
    {
        SpeechRequest r;
        r.audio = audio;
        r.threads = 2; // the tests run side by side
        r.language = QStringLiteral("auto");
        r.timestamps = false;
        r.vad = VadMode::automatic;
        return r;
    }

    QString model;
};

} // namespace

TEST_F(WhisperEngineTest, TranscribesA16kHzWavIntoTheModelsText)
{
    auto engine = std::make_shared<WhisperEngine>();
    const QString wav = speak(dir(), QStringLiteral("hello world, this is a test"), 16000);
    // Twice: the second request reuses the model's context.
    for (int round = 0; round < 2; ++round) {
        const QVariantMap answer = syncWait(runSpeechRequest(engine, model, request(wav)));
        EXPECT_EQ(answer.value(QStringLiteral("text")).toString(), orvane::test::tinyWhisperText())
            << answer.value(QStringLiteral("message")).toString().toStdString();
    }
}

TEST_F(WhisperEngineTest, AnswersAMessageForUnusableAudioOrModels)
{
    auto engine = std::make_shared<WhisperEngine>();
    const QString speech = speak(dir(), QStringLiteral("hello"), 16000);
    const QString wrongRate = speak(dir(), QStringLiteral("hello"), 22050);

    const QByteArray whole = orvane::test::readFile(model);
    // Half of a good file keeps its opening bytes, so it passes as the right format and fails
    // later in loading, with a different message from the wrong-magic case.
    const QString truncated = path(QStringLiteral("ggml-small.bin"));
    orvane::test::writeFile(truncated, whole.first(whole.size() / 2));
    const QString wrongMagic = path(QStringLiteral("ggml-large-v3-turbo.bin"));
    // Swaps only the first four bytes, so the format mark is what differs from the good model.
    orvane::test::writeFile(wrongMagic, QByteArray("GGUF") + whole.mid(4, 4096));

    struct Case {
        const char *name;
        QString model;
        QString audio;
        QString expected;
    };
    const Case cases[] = {
        {"22.05 kHz audio", model, wrongRate, QStringLiteral("16000 Hz is required")},
        {"not a WAV file", model, model, QStringLiteral("not a WAV file")},
        {"model of another format", wrongMagic, speech, QStringLiteral("is not a whisper.cpp model")},
        {"truncated model", truncated, speech, QStringLiteral("could not be loaded from")},
        {"model deleted", path(QStringLiteral("ggml-gone.bin")), speech, QStringLiteral("missing")},
    };
    for (const Case &c : cases) {
        // One engine serves the whole table, so a failed load must not disturb the requests after
        // it.
        const QVariantMap answer = syncWait(runSpeechRequest(engine, c.model, request(c.audio)));
        EXPECT_FALSE(answer.contains(QStringLiteral("text"))) << c.name;
        EXPECT_TRUE(answer.value(QStringLiteral("message")).toString().contains(c.expected))
            << c.name << ": " << answer.value(QStringLiteral("message")).toString().toStdString();
    }
    // The good model still answers after the failures.
    EXPECT_EQ(syncWait(runSpeechRequest(engine, model, request(speech))).value(QStringLiteral("text")).toString(),
              orvane::test::tinyWhisperText());
}

TEST_F(WhisperEngineTest, TheSpeechServiceUsesItByDefaultAndCleansItsText)
{
    const orvane::test::ModelTestBed bed(dir());
    // The service below is given only the name "base", so the model has to lie at the path that
    // belongs to this name.
    orvane::test::writeTinyWhisperModel(orvane::test::ModelTestBed::speechModelPath(QStringLiteral("base")));
    WhisperService service(QStringLiteral("base"), false, std::nullopt, {});
    const QString wav = speak(dir(), QStringLiteral("hello"), 16000);
    EXPECT_EQ(syncWait(service.transcribeWav(wav)), orvane::test::tinyWhisperText().trimmed());
    // Disposal is awaited while the service and the test bed still exist.
    syncWait(service.dispose());
}

TEST(WhisperEngineVad, UsesASileroModelOnlyWhenOneLiesBesideTheSpeechModel)
{
    QTemporaryDir folder;
    const QString model = folder.filePath(QStringLiteral("ggml-base.bin"));
    EXPECT_EQ(WhisperEngine::vadModelBeside(model), QString());
    // The content is no real model: the lookup has to go by the file's name and place.
    orvane::test::writeFile(folder.filePath(QStringLiteral("ggml-silero-v5.1.2.bin")), "vad");
    EXPECT_EQ(WhisperEngine::vadModelBeside(model), folder.filePath(QStringLiteral("ggml-silero-v5.1.2.bin")));
}

TEST(SpeechEngineWav, ReadsPastOtherChunksAndMixesChannelsDown)
{
    // Each frame becomes the mean of its channels: (100, 300) gives 200 and (-200, -400) gives
    // -300. The last frame sums to 65534, beyond 16 bits, so the sum needs a wider type to come
    // out as 32767.
    const auto stereo = parsePcm16WavMono(wavBytes(16000, 2, {100, 300, -200, -400, 32767, 32767}));
    EXPECT_EQ(stereo, (std::vector<std::int16_t>{200, -300, 32767}));

    // A writer that never fixed the data size up: read to the end of the file.
    QByteArray open = wavBytes(16000, 1, {5, 6, 7});
    // The three samples take the last 6 bytes and the size field the 4 before them, at offset 54
    // of 64. The size now claims far more than the file holds.
    open.replace(open.size() - 6 - 4, 4, QByteArray("\xff\xff\xff\xff", 4));
    EXPECT_EQ(parsePcm16WavMono(open), (std::vector<std::int16_t>{5, 6, 7}));
}

TEST(SpeechEngineWorker, RunsEachRequestOffTheCallingThreadAndTurnsExceptionsIntoMessages)
{
    // Written by the script on the engine's thread and read here only after syncWait has returned.
    QThread *worker = nullptr;
    auto engine = std::make_shared<ScriptedSpeechEngine>([&worker](const QString &, const SpeechRequest &request) {
        worker = QThread::currentThread();
        if (request.audio == QStringLiteral("bad.wav"))
            throw std::runtime_error("decoder crashed");
        return SpeechEngine::textAnswer(QStringLiteral("heard ") + request.audio);
    });
    SpeechRequest request;
    request.audio = QStringLiteral("a.wav");
    EXPECT_EQ(syncWait(runSpeechRequest(engine, QStringLiteral("m.bin"), request)),
              SpeechEngine::textAnswer(QStringLiteral("heard a.wav")));
    EXPECT_NE(worker, QThread::currentThread());

    request.audio = QStringLiteral("bad.wav");
    EXPECT_EQ(syncWait(runSpeechRequest(engine, QStringLiteral("m.bin"), request)),
              SpeechEngine::failureAnswer(QStringLiteral("decoder crashed")));
    // The request whose script threw counts as served too. ASSERT stops the test before the list
    // is indexed if the count is wrong.
    ASSERT_EQ(engine->served().size(), 2);
    EXPECT_EQ(engine->served()[0].modelPath, QStringLiteral("m.bin"));
}
