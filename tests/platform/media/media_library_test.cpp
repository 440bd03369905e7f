/*
 * Checks that libavformat is mapped into the process only by the first probe of an audio file. The
 * test starts itself again in a child process, recognised by an environment variable, and looks at
 * the process's memory map before and after probing.
 */
#include "platform/media/audio_file_prober.h"
#include "platform/media/pcm_wav_header.h"

#include "support/rerun_in_child.h"
#include "support/temp_dir_fixture.h"

#include <QFile>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

const char *const kChildMark = "ORVANE_MEDIA_LIBRARY_CHILD";

bool ffmpegMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Unreadable maps count as not mapped, which would fail the last check of the test.
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("/libavformat.so");
}

class StoreSpeedStartupMedia : public TempDirTest
{
};

// In a process of its own, so that no earlier test has opened the media library already.
TEST_F(StoreSpeedStartupMedia, FfmpegIsLoadedByTheFirstProbe)
{
    if (!qEnvironmentVariableIsSet(kChildMark)) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMark), QStringLiteral("1"));
        rerunInChild(env, ChildBus::inherited);
        return;
    }
    EXPECT_FALSE(ffmpegMapped());

    const int rate = 16000;
    QFile wav(path(QStringLiteral("half-second.wav")));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    // The 16000 zero bytes are 8000 samples of 2 bytes, half a second or 500000 microseconds.
    wav.write(pcmWavHeader(rate, rate, 1, 16) + QByteArray(rate, '\0'));
    wav.close();
    const AudioFileInfo info = probeAudioFileBlocking(wav.fileName());
    EXPECT_EQ(info.sampleRate, rate);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.durationMicros, 500000);
    EXPECT_TRUE(ffmpegMapped());
}

} // namespace
