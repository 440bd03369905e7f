/*
 * Runs the audio prober and the converter on real files that the media tools generate in a
 * temporary folder. Probing must give length, channels and sample rate, and conversion must give a
 * mono 16-bit WAV at 16 kHz, which is checked from its raw bytes. For unusable input the duration
 * is nullopt and hasAudioTrack is false, while probeAudioFile and the converter throw
 * MediaException. A failed conversion may leave neither the output nor its .part file.
 */
#include "core/media/audio_probe.h"
#include "platform/media/audio_converter.h"
#include "platform/media/audio_file_prober.h"
#include "platform/media/media_exception.h"

#include "support/media_tools.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane;
using namespace orvane::test;

namespace {

class MediaFiles : public TempDirTest
{
protected:
    // A file made by a tool, or the test fails with the tool's message.
    QString made(const QString &name, const QString &toolError)
    {
        // The tool has already run when this line is reached, as its call is an argument of
        // made(). The name must match the path given to the tool, because the result is built from
        // the name. A fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(toolError, QString()) << name.toStdString();
        return path(name);
    }

    // The converted file's PCM after checking that its header is the capture format.
    static QByteArray capturePcm(const QString &wavPath)
    {
        const QByteArray wav = readFile(wavPath);
        EXPECT_GE(wav.size(), 44);
        // EXPECT does not stop the function, and the reads below need all 44 header bytes.
        if (wav.size() < 44)
            return {};
        EXPECT_EQ(wav.first(4), "RIFF");
        // The RIFF size leaves out the first 8 bytes and the data size the whole header. One
        // second of sound is 32000 bytes of PCM, so the file has 32044 bytes, with 32036 stored at
        // offset 4 and 32000 at offset 40.
        EXPECT_EQ(u32At(wav, 4), quint32(wav.size() - 8));
        EXPECT_EQ(u16At(wav, 20), 1u) << "integer PCM";
        EXPECT_EQ(u16At(wav, 22), 1u) << "mono";
        EXPECT_EQ(u32At(wav, 24), 16000u);
        EXPECT_EQ(u16At(wav, 34), 16u);
        EXPECT_EQ(wav.mid(36, 4), "data");
        EXPECT_EQ(u32At(wav, 40), quint32(wav.size() - 44));
        return wav.sliced(44);
    }

    static double rmsOf(const QByteArray &pcm)
    {
        double sum = 0;
        // Two bytes make a sample, so an odd last byte is ignored. Empty PCM gives 0.0 below
        // instead of a division by zero.
        const qsizetype n = pcm.size() / 2;
        for (qsizetype i = 0; i < n; ++i) {
            const double s = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
            sum += s * s;
        }
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }
};

} // namespace

TEST_F(MediaFiles, ProbeReportsDurationAndAudioTrack)
{
    const QString tone = made(QStringLiteral("tone.wav"), makeTone(path(QStringLiteral("tone.wav")), 1.5));
    const QString video = made(QStringLiteral("clip.mp4"), makeVideo(path(QStringLiteral("clip.mp4")), 1.0));
    // The last argument, false, leaves out the audio track.
    const QString silentVideo =
        made(QStringLiteral("mute.mp4"), makeVideo(path(QStringLiteral("mute.mp4")), 1.0, false));
    ASSERT_TRUE(writeFile(path(QStringLiteral("notes.txt")), "not audio at all\n"));
    ASSERT_TRUE(writeFile(path(QStringLiteral("empty.wav")), {}));

    EXPECT_EQ(syncWait(probeAudioDurationMs(tone)), 1500);
    EXPECT_TRUE(syncWait(hasAudioTrack(tone)));
    const AudioFileInfo info = syncWait(probeAudioFile(tone));
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sampleRate, 16000);

    const auto videoMs = syncWait(probeAudioDurationMs(video));
    // The value is dereferenced next, so a missing duration has to end the test here.
    ASSERT_TRUE(videoMs);
    EXPECT_NEAR(double(*videoMs), 1000.0, 100.0);
    EXPECT_TRUE(syncWait(hasAudioTrack(video)));
    EXPECT_EQ(syncWait(probeAudioFile(video)).channels, 2);
    EXPECT_FALSE(syncWait(hasAudioTrack(silentVideo)));

    // Four kinds of bad input: text, an empty file, a missing file and a folder.
    for (const QString &bad : {path(QStringLiteral("notes.txt")), path(QStringLiteral("empty.wav")),
                               path(QStringLiteral("missing.wav")), dir()}) {
        EXPECT_EQ(syncWait(probeAudioDurationMs(bad)), std::nullopt) << bad.toStdString();
        EXPECT_FALSE(syncWait(hasAudioTrack(bad))) << bad.toStdString();
        EXPECT_THROW(syncWait(probeAudioFile(bad)), MediaException) << bad.toStdString();
    }
}

TEST_F(MediaFiles, ConvertsSpeechToneAndVideoToCaptureWav)
{
    const QString speech =
        made(QStringLiteral("speech.wav"), makeSpeech(path(QStringLiteral("speech.wav")), QStringLiteral("hello there, this is a note")));
    // Stereo at 44100 Hz makes the converter both mix down and resample.
    const QString stereo = made(QStringLiteral("stereo.flac"), makeTone(path(QStringLiteral("stereo.flac")), 2.0, 44100, 2));
    const QString video = made(QStringLiteral("clip.mp4"), makeVideo(path(QStringLiteral("clip.mp4")), 2.0));

    struct Case {
        QString input;
        double seconds; // expected length; 0: take the prober's
        // A fraction of the expected length: 0.05 of 2.0 seconds allows 0.1 seconds either way.
        double tolerance;
    };
    // The length of the spoken text is not known beforehand, so its 0 makes the loop ask the
    // prober.
    const Case cases[] = {{speech, 0, 0.01}, {stereo, 2.0, 0.005}, {video, 2.0, 0.05}};
    int n = 0;
    for (const Case &c : cases) {
        const QString out = path(QStringLiteral("out%1.wav").arg(n++));
        syncWait(convertToCaptureWav(c.input, out));
        const QByteArray pcm = capturePcm(out);
        const double expected = c.seconds > 0 ? c.seconds : double(*syncWait(probeAudioDurationMs(c.input))) / 1000.0;
        // 16000 samples of 2 bytes are 32000 bytes a second, so the 2-second tone should come to
        // about 64000 bytes.
        EXPECT_NEAR(double(pcm.size()) / 32000.0, expected, expected * c.tolerance) << c.input.toStdString();
        // Silence of the right length would pass the check above, so the loudness is tested too.
        EXPECT_GT(rmsOf(pcm), 500.0) << "the sound survives: " << c.input.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".part")));
    }
}

TEST_F(MediaFiles, ConversionFailuresThrowAndLeaveNothing)
{
    const QString silentVideo =
        made(QStringLiteral("mute.mp4"), makeVideo(path(QStringLiteral("mute.mp4")), 1.0, false));
    ASSERT_TRUE(writeFile(path(QStringLiteral("notes.txt")), "not audio at all\n"));
    const QString out = path(QStringLiteral("out.wav"));

    try {
        syncWait(convertToCaptureWav(silentVideo, out));
        ADD_FAILURE() << "expected MediaException";
    } catch (const MediaException &e) {
        // The exact text tells a missing track apart from a file that cannot be read.
        EXPECT_EQ(e.message(), QStringLiteral("The file has no audio track."));
    }
    EXPECT_THROW(syncWait(convertToCaptureWav(path(QStringLiteral("notes.txt")), out)), MediaException);
    EXPECT_THROW(syncWait(convertToCaptureWav(path(QStringLiteral("missing.m4a")), out)), MediaException);
    // The three failed conversions share one output path, so one look here covers them all.
    EXPECT_FALSE(QFileInfo::exists(out));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral(".part")));

    // The input is good this time, so the exception comes from the output folder that does not
    // exist.
    const QString tone = made(QStringLiteral("tone.wav"), makeTone(path(QStringLiteral("tone.wav")), 0.5));
    EXPECT_THROW(syncWait(convertToCaptureWav(tone, path(QStringLiteral("no/folder/out.wav")))), MediaException);
}

TEST_F(MediaFiles, FileNamesAreOnlyEverLocalFiles)
{
    // Names that look like URLs are plain local files to the prober and the converter.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("http:"))));
    // This is a file "a:b.wav" in the folder "http:" made above.
    const QString tricky = made(QStringLiteral("http:/a:b.wav"), makeTone(path(QStringLiteral("http:/a:b.wav")), 1.0));
    EXPECT_EQ(syncWait(probeAudioDurationMs(tricky)), 1000);
    syncWait(convertToCaptureWav(tricky, path(QStringLiteral("converted.wav"))));
    // One second at 32000 bytes, with no tolerance.
    EXPECT_EQ(capturePcm(path(QStringLiteral("converted.wav"))).size(), 32000);
}
