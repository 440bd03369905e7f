/*
 * Checks how raw capture audio becomes a WAV file, both in memory and from file to file. One
 * helper reads the 44-byte header field by field, and the tests apply it to a bare header, a
 * converted buffer and converted files, then compare what follows the header with the input. The
 * file conversion is asynchronous, so syncWait() runs it to its end before the target and its
 * .part neighbour are examined.
 */
#include "core/media/wav.h"

#include "platform/media/media_exception.h"
#include "support/media_tools.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

void expectCaptureHeader(const QByteArray &wav, quint32 dataBytes)
{
    // A fatal failure here leaves this helper before fields are read past the end, but the calling
    // test goes on.
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(wav.first(4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    EXPECT_EQ(u32At(wav, 4), dataBytes + 36);
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    EXPECT_EQ(wav.mid(12, 4), "fmt ");
    EXPECT_EQ(u32At(wav, 16), 16u);
    EXPECT_EQ(u16At(wav, 20), 1u);
    EXPECT_EQ(u16At(wav, 22), 1u);
    EXPECT_EQ(u32At(wav, 24), 16000u);
    // Bytes per second follow from the format: 16000 samples of 2 bytes on one channel.
    EXPECT_EQ(u32At(wav, 28), 32000u);
    EXPECT_EQ(u16At(wav, 32), 2u);
    EXPECT_EQ(u16At(wav, 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32At(wav, 40), dataBytes);
}

} // namespace

TEST(WavHeader, SizesAndFormatOfCaptureAudio)
{
    const QByteArray empty = wavHeader(0);
    EXPECT_EQ(empty.size(), 44);
    expectCaptureHeader(empty, 0);

    QByteArray pcm(64000, Qt::Uninitialized);
    for (int i = 0; i < pcm.size(); ++i)
        pcm[i] = char(i);
    const QByteArray wav = pcm16ToWav(pcm);
    EXPECT_EQ(wav.size(), 64044);
    expectCaptureHeader(wav, 64000);
    EXPECT_EQ(u32At(wav, 4), 64036u);
    EXPECT_EQ(wav.sliced(44), pcm);

    // Sizes beyond 4 GiB keep their low 32 bits.
    const QByteArray huge = wavHeader(0x1'0000'0010LL);
    EXPECT_EQ(u32At(huge, 40), 0x10u);
    // The 36 header bytes are added before the cut to 32 bits: 0x10 + 0x24 = 0x34.
    EXPECT_EQ(u32At(huge, 4), 0x34u);
}

class WavFile : public TempDirTest
{
};

TEST_F(WavFile, PcmFileBecomesAWavThatSoxReads)
{
    QByteArray pcm(96001, Qt::Uninitialized); // 3 s and a stray byte, more than one copy block
    for (int i = 0; i < pcm.size(); ++i)
        pcm[i] = char((i * 31) & 0xff);
    ASSERT_TRUE(writeFile(path(QStringLiteral("tee.pcm")), pcm));
    // The target already exists, and the conversion has to replace it rather than append or
    // refuse.
    ASSERT_TRUE(writeFile(path(QStringLiteral("out.wav")), "older file"));

    syncWait(pcmFileToWav(path(QStringLiteral("tee.pcm")), path(QStringLiteral("out.wav"))));

    const QByteArray wav = readFile(path(QStringLiteral("out.wav")));
    // The stray byte is kept: the data size is the exact 96001, not rounded to whole samples, and
    // no padding byte follows.
    expectCaptureHeader(wav, 96001);
    EXPECT_EQ(wav.sliced(44), pcm);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out.wav.part"))));

    // A real reader agrees about the format.
    QByteArray even = pcm.first(96000);
    ASSERT_TRUE(writeFile(path(QStringLiteral("even.pcm")), even));
    syncWait(pcmFileToWav(path(QStringLiteral("even.pcm")), path(QStringLiteral("even.wav"))));
    QProcess soxi;
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-r"), path(QStringLiteral("even.wav"))});
    // This also fails when soxi is not installed, since a process that did not start cannot
    // finish.
    ASSERT_TRUE(soxi.waitForFinished());
    EXPECT_EQ(soxi.readAll().trimmed(), "16000");
    soxi.start(QStringLiteral("soxi"), {QStringLiteral("-s"), path(QStringLiteral("even.wav"))});
    ASSERT_TRUE(soxi.waitForFinished());
    // 96000 bytes at 2 bytes a sample are 48000 samples.
    EXPECT_EQ(soxi.readAll().trimmed(), "48000");
}

TEST_F(WavFile, FailuresThrowAndLeaveNoFile)
{
    EXPECT_THROW(syncWait(pcmFileToWav(path(QStringLiteral("missing.pcm")), path(QStringLiteral("a.wav")))),
                 MediaException);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a.wav"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("a.wav.part"))));

    ASSERT_TRUE(writeFile(path(QStringLiteral("tee.pcm")), QByteArray(100, '\1')));
    // The conversion does not create missing parent folders for its target.
    const QString intoMissingFolder = path(QStringLiteral("no/such/folder/b.wav"));
    EXPECT_THROW(syncWait(pcmFileToWav(path(QStringLiteral("tee.pcm")), intoMissingFolder)), MediaException);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("tee.pcm")))) << "the source is never touched";

    const QString emptyPcm = path(QStringLiteral("empty.pcm"));
    ASSERT_TRUE(writeFile(emptyPcm, {}));
    // An empty source is no failure: the result is a valid header with a data size of 0.
    syncWait(pcmFileToWav(emptyPcm, path(QStringLiteral("empty.wav"))));
    expectCaptureHeader(readFile(path(QStringLiteral("empty.wav"))), 0);
}
