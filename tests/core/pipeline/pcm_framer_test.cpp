/*
 * Pins how a byte stream is cut into 1024-byte frames, how the loudness of a frame is computed and
 * where speech begins. Two builders turn numbers into little-endian 16-bit PCM, so the expected
 * RMS can be worked out by hand. The last test chains both free functions: the result of frameRms
 * goes into frameIsSpeech.
 */
#include "core/pipeline/pcm_framer.h"

#include <QtEndian>

#include <cmath>

#include <gtest/gtest.h>

using namespace orvane;

namespace {
QByteArray samples(std::initializer_list<qint16> values)
{
    QByteArray out;
    for (qint16 v : values) {
        char bytes[2];
        qToLittleEndian(v, bytes);
        out.append(bytes, 2);
    }
    return out;
}

// Alternating the sign keeps the RMS at the given value, since squaring drops the sign, while a
// plain average would give 0.
QByteArray constantFrame(qint16 value)
{
    QByteArray out;
    for (int i = 0; i < PcmFramer::frameBytes / 2; ++i)
        out += samples({qint16(i % 2 ? value : -value)});
    return out;
}
} // namespace

TEST(PcmFramer, CutsChunksIntoWholeFramesInStreamOrder)
{
    QByteArray stream(3200, Qt::Uninitialized);
    for (int i = 0; i < stream.size(); ++i)
        stream[i] = char(i * 7);
    PcmFramer framer;
    EXPECT_TRUE(framer.addChunk(QByteArrayView(stream).first(700)).isEmpty());
    EXPECT_EQ(framer.pendingBytes(), 700);
    // 700 + 2500 = 3200 bytes make 3 frames (3072 bytes) and leave 128.
    const QList<QByteArray> frames = framer.addChunk(QByteArrayView(stream).sliced(700, 2500));
    ASSERT_EQ(frames.size(), 3);
    EXPECT_EQ(framer.pendingBytes(), 128);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(frames[i], stream.mid(i * 1024, 1024)) << i;
    const QList<QByteArray> last = framer.addChunk(QByteArrayView());
    EXPECT_TRUE(last.isEmpty());
    // The 896 bytes top up the 128 still pending to exactly 1024.
    EXPECT_EQ(framer.addChunk(QByteArray(896, '\0')).size(), 1);
    EXPECT_EQ(framer.pendingBytes(), 0);
}

TEST(PcmFramer, RmsReadsSignedLittleEndianSamples)
{
    EXPECT_DOUBLE_EQ(frameRms(constantFrame(500)), 500.0);
    EXPECT_DOUBLE_EQ(frameRms(samples({3, -4, 3, -4})), std::sqrt((9.0 + 16.0) / 2.0));
    // -32768 has no positive 16-bit counterpart, so negating it in 16 bits would go wrong here.
    EXPECT_DOUBLE_EQ(frameRms(samples({-32768})), 32768.0);
    EXPECT_DOUBLE_EQ(frameRms(QByteArray(1, '\x7f')), 0.0) << "shorter than one sample";
    EXPECT_DOUBLE_EQ(frameRms(samples({6, 8}) + QByteArray(1, '\x7f')), std::sqrt(50.0)) << "odd byte ignored";
}

TEST(PcmFramer, SpeechStartsAtRms500)
{
    EXPECT_TRUE(frameIsSpeech(500.0));
    EXPECT_FALSE(frameIsSpeech(499.9));
    EXPECT_TRUE(frameIsSpeech(frameRms(constantFrame(500))));
    EXPECT_FALSE(frameIsSpeech(frameRms(constantFrame(499))));
}
