/*
 * Encodes raw PCM through the channel and checks both the messages that come back and the files
 * that are written. sox makes the input, the fixture records progress and answers in a single list
 * in arrival order, and FFmpeg reads the output back. The tests compare that list as a whole or
 * per job, so it has to be cleared between two encodes of the same test. The last test calls the
 * handler without registered channels, where the answer must arrive before the call returns.
 */
#include "channel_test_support.h"

#include "channels/audio_encoder_channel.h"

#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace orvane;

namespace {

const QString kEncoder = QStringLiteral("app.orvane/audio_encoder");

// What a player would see in an encoded file.
struct Probe {
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;
};

// Gives nullopt when the file can't be opened, its streams can't be read, or it doesn't hold
// exactly one stream.
std::optional<Probe> probe(const QString &file)
{
    AVFormatContext *format = nullptr;
    // On failure FFmpeg frees the context itself, so the early return has nothing to close.
    if (avformat_open_input(&format, file.toUtf8().constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::optional<Probe> result;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        const AVStream *stream = format->streams[0];
        const AVCodecDescriptor *codec = avcodec_descriptor_get(stream->codecpar->codec_id);
        // The duration counts in units of AV_TIME_BASE, a millionth of a second: 3500000 becomes
        // 3.5.
        result = Probe{QString::fromLatin1(codec ? codec->name : "?"), stream->codecpar->sample_rate,
                       stream->codecpar->ch_layout.nb_channels, double(format->duration) / AV_TIME_BASE};
    }
    // The stream belongs to the context, so everything needed from it has been copied into the
    // result by now.
    avformat_close_input(&format);
    return result;
}

// Real speech-like audio: a tone with a sweep, made by sox as raw 16-bit mono PCM.
bool makePcm(const QString &file, double seconds, int rate = 16000)
{
    QProcess sox;
    // sox goes by position: the options before the file name describe the output format, and what
    // follows the name is the effect chain. Raw output has no header, so the size is exactly two
    // bytes per sample.
    sox.start(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate),
                                      QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                      QStringLiteral("16"), QStringLiteral("-e"), QStringLiteral("signed"),
                                      QStringLiteral("-t"), QStringLiteral("raw"), file, QStringLiteral("synth"),
                                      QString::number(seconds), QStringLiteral("sine"), QStringLiteral("300-900"),
                                      QStringLiteral("vol"), QStringLiteral("0.5")});
    // False as well when sox is not installed, since a process that did not start can't finish.
    return sox.waitForFinished(30000) && sox.exitCode() == 0;
}

// The arguments that the app sends for a capture.
QVariantMap args(const QString &pcm, const QString &out, int job = 0)
{
    return {{QStringLiteral("pcmPath"), pcm},
            {QStringLiteral("outPath"), out},
            {QStringLiteral("sampleRate"), 16000},
            {QStringLiteral("channels"), 1},
            {QStringLiteral("job"), job}};
}

class HostChannelAudioEncoder : public test::HostChannelFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        HostChannelFixture::SetUp();
        // The app's side: every progress message and every answer, in arrival order.
        messengers.appSide()->setHandler(kEncoder, [this](const QString &method, const QVariant &arguments,
                                                          MethodReply reply) {
            const QVariantMap map = arguments.toMap();
            // A fraction turns into its shortest text, so the last one reads "1" and not "1.0", as
            // in "progress job 7 1".
            events.append(QStringLiteral("%1 job %2 %3")
                              .arg(method, map.value(QStringLiteral("job")).toString(),
                                   map.value(QStringLiteral("fraction")).toString()));
            // Once a message arrives on another thread this stays false, so one check at the end
            // covers all messages before it.
            onWindowThread = onWindowThread && QThread::currentThread() == qApp->thread();
            reply(MethodResult::success());
        });
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Starts "encode" and records its answer among the events.
    void startEncode(const QVariantMap &arguments)
    {
        // Counted before the send, so that a wait for zero covers this request from the start.
        ++pending;
        messengers.appSide()->send(kEncoder, QStringLiteral("encode"), arguments, [this](MethodResult r) {
            --pending;
            results.append(r);
            if (r.kind != MethodResult::Kind::Success)
                events.append(QStringLiteral("error ") + r.code);
            else if (r.value.isNull())
                events.append(QStringLiteral("answer null"));
            else
                events.append(QStringLiteral("answer ") + r.value.toString());
        });
    }

    // Waits until no encode is pending at all, and then takes the newest result. That is the
    // answer to this request only if no other encode was started alongside it. Gives nullopt after
    // 60 seconds.
    std::optional<MethodResult> encode(const QVariantMap &arguments)
    {
        startEncode(arguments);
        if (!test::waitUntil([this] { return pending == 0; }, std::chrono::seconds(60)))
            return std::nullopt;
        return results.last();
    }

    QStringList events;
    // In order of arrival, which need not be the order in which the encodes were started.
    QList<MethodResult> results;
    int pending = 0;
    bool onWindowThread = true;

private:
    // Removed with the fixture object, and so after TearDown has shut the channels down.
    QTemporaryDir m_dir;
};

TEST_F(HostChannelAudioEncoder, EncodesToAacWithProgressPerWholePercent)
{
    const QString pcm = path(QStringLiteral("capture.pcm"));
    ASSERT_TRUE(makePcm(pcm, 3.5));
    // 3.5 seconds of 16000 samples with two bytes each.
    ASSERT_EQ(QFileInfo(pcm).size(), 112000);

    // The 64-bit rate reads through its low 32 bits: 16000.
    const std::pair<const char *, QVariant> rates[] = {{"32-bit", 16000},
                                                       {"64-bit", QVariant(qint64(0x100000000LL + 16000))}};
    for (const auto &[name, rate] : rates) {
        SCOPED_TRACE(name);
        // The list is compared as a whole, so the events of the first rate must not remain.
        events.clear();
        const QString out = path(QStringLiteral("%1.m4a").arg(QString::fromLatin1(name)));
        QVariantMap arguments = args(pcm, out, 7);
        // Replaces the rate that args has put in the map.
        arguments.insert(QStringLiteral("sampleRate"), rate);
        const auto result = encode(arguments);
        ASSERT_TRUE(result.has_value());
        // The steps are one second of input, or 32000 of 112000 bytes, and each fraction is cut
        // down to a whole percent: 0.2857 gives 0.28, 0.5714 gives 0.57 and 0.8571 gives 0.85. The
        // remaining half second brings it to 1.
        EXPECT_EQ(events, (QStringList{QStringLiteral("progress job 7 0.28"), QStringLiteral("progress job 7 0.57"),
                                       QStringLiteral("progress job 7 0.85"), QStringLiteral("progress job 7 1"),
                                       QStringLiteral("answer ") + out}));
        EXPECT_TRUE(onWindowThread);

        const auto file = probe(out);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->codec, QStringLiteral("aac"));
        // The output is at 48000 Hz although the input has 16000, so the samples are resampled on
        // the way.
        EXPECT_EQ(file->sampleRate, 48000);
        EXPECT_EQ(file->channels, 1);
        // The tolerance leaves room for padding by one AAC frame, which is 1024 samples or about
        // 0.021 seconds at 48000 Hz.
        EXPECT_NEAR(file->seconds, 3.5, 0.03);
    }
}

TEST_F(HostChannelAudioEncoder, EmptyInputSendsNoProgressAndAPartialFrameIsNotPlayed)
{
    const QString empty = path(QStringLiteral("empty.pcm"));
    // Opening for writing creates the file, and the temporary object closes it at once with
    // nothing in it.
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    const auto none = encode(args(empty, path(QStringLiteral("empty.m4a")), 3));
    ASSERT_TRUE(none.has_value());
    // Nothing was recorded, so there is no audio to keep: the app falls back as for any failure.
    EXPECT_EQ(events, QStringList{QStringLiteral("answer null")});

    events.clear();
    const QString odd = path(QStringLiteral("odd.pcm"));
    ASSERT_TRUE(makePcm(odd, 1.0));
    {
        // The block closes the file, which writes the byte out before the size is checked and the
        // encoder reads it.
        QFile file(odd);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // One byte is half of a 16-bit sample.
        file.write("\x7f", 1);
    }
    ASSERT_EQ(QFileInfo(odd).size(), 32001);
    const QString out = path(QStringLiteral("odd.m4a"));
    ASSERT_TRUE(encode(args(odd, out, 4)).has_value());
    // The first second is 32000 of 32001 bytes, or 0.99997, which is cut down to 0.99. The odd
    // byte still counts towards the total, so a second message brings the fraction to 1.
    EXPECT_EQ(events, (QStringList{QStringLiteral("progress job 4 0.99"), QStringLiteral("progress job 4 1"),
                                   QStringLiteral("answer ") + out}));
    const auto file = probe(out);
    ASSERT_TRUE(file.has_value());
    EXPECT_NEAR(file->seconds, 1.0, 0.03);
}

TEST_F(HostChannelAudioEncoder, MissingPathsAnswerArgsAndTouchNoFile)
{
    const QString pcm = path(QStringLiteral("in.pcm"));
    ASSERT_TRUE(makePcm(pcm, 0.5));
    const QString out = path(QStringLiteral("out.m4a"));
    // The output path is absent, empty and a number in turn, and then the input path is absent.
    // The number 12 must not be turned into a file named "12".
    const QVariantMap cases[] = {
        {{QStringLiteral("pcmPath"), pcm}},
        {{QStringLiteral("pcmPath"), pcm}, {QStringLiteral("outPath"), QString()}},
        {{QStringLiteral("pcmPath"), pcm}, {QStringLiteral("outPath"), 12}},
        {{QStringLiteral("outPath"), out}},
    };
    for (const QVariantMap &arguments : cases) {
        const auto result = encode(arguments);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind, MethodResult::Kind::Error);
        EXPECT_EQ(result->code, QStringLiteral("args"));
        EXPECT_EQ(result->message, QStringLiteral("pcmPath and outPath are required"));
    }
    // The output would land in this same folder, so finding the input alone shows that nothing was
    // created.
    EXPECT_EQ(QDir(QFileInfo(out).path()).entryList(QDir::Files), QStringList{QStringLiteral("in.pcm")});
    EXPECT_FALSE(events.join(u' ').contains(QStringLiteral("progress")));
}

// A request with both paths that fails later answers success with a null value, unlike a missing
// path, which gives the error "args".
TEST_F(HostChannelAudioEncoder, FailuresAnswerNull)
{
    const QString pcm = path(QStringLiteral("in.pcm"));
    ASSERT_TRUE(makePcm(pcm, 0.5));
    struct Case {
        const char *name;
        QVariantMap arguments;
    };
    // Both maps start out valid and have one value replaced, so that value alone can cause the
    // failure.
    QVariantMap noRate = args(pcm, path(QStringLiteral("rate.m4a")));
    noRate.insert(QStringLiteral("sampleRate"), 0);
    QVariantMap noChannels = args(pcm, path(QStringLiteral("channels.m4a")));
    noChannels.insert(QStringLiteral("channels"), -1);
    const Case cases[] = {
        {"input missing", args(path(QStringLiteral("missing.pcm")), path(QStringLiteral("missing.m4a")))},
        {"unknown extension", args(pcm, path(QStringLiteral("out.unknownext")))},
        {"output folder missing", args(pcm, path(QStringLiteral("no/such/folder/out.m4a")))},
        {"sample rate 0", noRate},
        {"negative channel count", noChannels},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = encode(c.arguments);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind, MethodResult::Kind::Success);
        EXPECT_TRUE(result->value.isNull());
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing.m4a")))) << "no output without input";
}

TEST_F(HostChannelAudioEncoder, TwoEncodesAtOnceEachReportTheirOwnJob)
{
    const QString shortPcm = path(QStringLiteral("short.pcm"));
    const QString longPcm = path(QStringLiteral("long.pcm"));
    ASSERT_TRUE(makePcm(shortPcm, 2.0));
    ASSERT_TRUE(makePcm(longPcm, 4.0));
    const QString shortOut = path(QStringLiteral("1.m4a"));
    const QString longOut = path(QStringLiteral("2.m4a"));
    // The longer encode starts first, so the shorter one may overtake it. The order between the
    // two jobs is left open and the order within each job is checked.
    startEncode(args(longPcm, longOut, 2));
    startEncode(args(shortPcm, shortOut, 1));
    ASSERT_TRUE(test::waitUntil([this] { return pending == 0; }, std::chrono::seconds(60)));

    const auto jobEvents = [this](const QString &job, const QString &out) {
        QStringList mine;
        for (const QString &event : std::as_const(events)) {
            // The space after the number keeps job 1 from also matching a job such as 10.
            const bool progress = event.startsWith(QStringLiteral("progress job ") + job + u' ');
            if (progress || event == QStringLiteral("answer ") + out)
                mine.append(event);
        }
        return mine;
    };
    // Two seconds make two steps of one half each, and the four seconds of job 2 make four steps
    // of a quarter.
    EXPECT_EQ(jobEvents(QStringLiteral("1"), shortOut),
              (QStringList{QStringLiteral("progress job 1 0.5"), QStringLiteral("progress job 1 1"),
                           QStringLiteral("answer ") + shortOut}));
    EXPECT_EQ(jobEvents(QStringLiteral("2"), longOut),
              (QStringList{QStringLiteral("progress job 2 0.25"), QStringLiteral("progress job 2 0.5"),
                           QStringLiteral("progress job 2 0.75"), QStringLiteral("progress job 2 1"),
                           QStringLiteral("answer ") + longOut}));
    // Three events of job 1 and five of job 2. Any error, or progress under another job number,
    // would raise the count.
    EXPECT_EQ(events.size(), 8);
}

// Derives from the plain temporary-folder fixture, so no channels are registered while its test
// runs.
class HostChannelAudioEncoderWithoutDispatcher : public test::TempDirTest
{
};

TEST_F(HostChannelAudioEncoderWithoutDispatcher, EncodesInlineWithoutProgress)
{
    const QString pcm = path(QStringLiteral("in.pcm"));
    ASSERT_TRUE(makePcm(pcm, 1.5));
    const QString out = path(QStringLiteral("out.m4a"));
    std::optional<MethodResult> result;
    // The callback writes to a local variable and there is no wait, so the encode has to finish
    // inside this call.
    HandleAudioEncoderCall({QStringLiteral("encode"), args(pcm, out, 9)},
                           [&result](MethodResult r) { result = std::move(r); });
    ASSERT_TRUE(result.has_value()) << "answered before returning";
    EXPECT_EQ(result->value, QVariant(out));
    const auto file = probe(out);
    ASSERT_TRUE(file.has_value());
    EXPECT_NEAR(file->seconds, 1.5, 0.03);
}

} // namespace
