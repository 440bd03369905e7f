#include "platform/speech/pocketsphinx_engine.h"
#include "platform/speech/scripted_speech_engine.h"
#include "platform/speech/speech_engine.h"
#include "platform/speech/wav_reader.h"

#include "support/fixtures.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFile>
#include <QProcess>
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
    le32(out, quint32(4 + 24 + 14 + 8 + data.size()));
    out.append("WAVE");
    out.append("fmt ");
    le32(out, 16);
    le16(out, formatTag);
    le16(out, channels);
    le32(out, quint32(sampleRate));
    le32(out, quint32(sampleRate * channels * bits / 8));
    le16(out, channels * bits / 8);
    le16(out, bits);
    out.append("LIST");
    le32(out, 5); // odd: padded to 6
    out.append("INFO0");
    out.append('\0');
    out.append("data");
    le32(out, quint32(data.size()));
    out.append(data);
    return out;
}

// Speech made at run time: espeak-ng says `words`, sox makes 16 kHz mono 16-bit PCM with a little
// silence around it.
QString speak(const QString &folder, const QString &words)
{
    const QString raw = folder + QStringLiteral("/raw.wav");
    const QString wav = folder + QStringLiteral("/speech.wav");
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), raw, words});
    if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0)
        throw std::runtime_error("espeak-ng failed");
    QProcess sox;
    sox.start(QStringLiteral("sox"), {raw, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                      QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), wav,
                                      QStringLiteral("pad"), QStringLiteral("0.3"), QStringLiteral("0.3")});
    if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
        throw std::runtime_error("sox failed");
    return wav;
}

class SpeechEngineTest : public orvane::test::TempDirTest
{
protected:
    // The downloaded speech model the request names: PocketSphinx only needs it to be present.
    QString modelFile()
    {
        const QString model = path(QStringLiteral("ggml-base.bin"));
        QFile file(model);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("model");
        return model;
    }

    QString writeWav(const QByteArray &bytes)
    {
        const QString wav = path(QStringLiteral("input.wav"));
        QFile file(wav);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return wav;
    }
};

} // namespace

TEST_F(SpeechEngineTest, PocketSphinxRecognisesSpokenCommandsOfItsGrammar)
{
    PocketSphinxModel model = PocketSphinxModel::packagedEnUs();
    model.grammarPath = orvane::test::fixturePath(QStringLiteral("speech/commands.gram"));
    auto engine = std::make_shared<PocketSphinxEngine>(model);
    const QString modelPath = modelFile();

    for (const QString &words : {QStringLiteral("open the window"), QStringLiteral("delete the meeting")}) {
        SpeechRequest request;
        request.audio = speak(dir(), words);
        request.language = QStringLiteral("auto");
        request.vad = VadMode::automatic;
        const QVariantMap answer = syncWait(runSpeechRequest(engine, modelPath, request));
        EXPECT_EQ(answer.value(QStringLiteral("text")).toString(), words) << answer.value(QStringLiteral("message")).toString().toStdString();
    }
}

TEST_F(SpeechEngineTest, PocketSphinxAnswersAMessageInsteadOfText)
{
    auto engine = std::make_shared<PocketSphinxEngine>();
    const QString modelPath = modelFile();
    struct Case {
        const char *name;
        QString model;
        QByteArray wav;
        QString expected;
    };
    const Case cases[] = {
        {"model file deleted", path(QStringLiteral("ggml-small.bin")), wavBytes(16000, 1, {0, 1}), QStringLiteral("missing")},
        {"44.1 kHz audio", modelPath, wavBytes(44100, 1, {0, 1}), QStringLiteral("16000 Hz is required")},
        {"8-bit audio", modelPath, wavBytes(16000, 1, {0, 1}, 1, 8), QStringLiteral("not 16-bit PCM")},
        {"not a WAV file", modelPath, QByteArray("just text"), QStringLiteral("not a WAV file")},
    };
    for (const Case &c : cases) {
        SpeechRequest request;
        request.audio = writeWav(c.wav);
        const QVariantMap answer = syncWait(runSpeechRequest(engine, c.model, request));
        EXPECT_FALSE(answer.contains(QStringLiteral("text"))) << c.name;
        EXPECT_TRUE(answer.value(QStringLiteral("message")).toString().contains(c.expected))
            << c.name << ": " << answer.value(QStringLiteral("message")).toString().toStdString();
    }
}

TEST(SpeechEngineWav, ReadsPastOtherChunksAndMixesChannelsDown)
{
    const auto stereo = parsePcm16WavMono(wavBytes(16000, 2, {100, 300, -200, -400, 32767, 32767}));
    EXPECT_EQ(stereo, (std::vector<std::int16_t>{200, -300, 32767}));

    // A writer that never fixed the data size up: read to the end of the file.
    QByteArray open = wavBytes(16000, 1, {5, 6, 7});
    open.replace(open.size() - 6 - 4, 4, QByteArray("\xff\xff\xff\xff", 4));
    EXPECT_EQ(parsePcm16WavMono(open), (std::vector<std::int16_t>{5, 6, 7}));
}

TEST(SpeechEngineWorker, RunsEachRequestOffTheCallingThreadAndTurnsExceptionsIntoMessages)
{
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
    ASSERT_EQ(engine->served().size(), 2);
    EXPECT_EQ(engine->served()[0].modelPath, QStringLiteral("m.bin"));
}
