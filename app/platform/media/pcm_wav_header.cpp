/*
 * Builds a WAV header field by field in a byte array, with numbers stored little-endian whatever
 * the host's byte order.
 */
#include "platform/media/pcm_wav_header.h"

#include <QtEndian>

namespace orvane {

namespace {

// The array of 5 is four characters and the terminator, which is not written.
void tag(QByteArray &out, const char (&fourCc)[5])
{
    out.append(fourCc, 4);
}

void u32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void u16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

} // namespace

QByteArray pcmWavHeader(qint64 dataBytes, int sampleRate, int channels, int bitsPerSample)
{
    const int blockAlign = channels * bitsPerSample / 8;
    QByteArray out;
    out.reserve(kPcmWavHeaderBytes);
    tag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, hence 44 - 8 = 36: 32000 data bytes
    // give 32036.
    u32(out, quint32(quint64(dataBytes + 36) & 0xFFFFFFFFu));
    tag(out, "WAVE");
    tag(out, "fmt ");
    u32(out, 16);
    u16(out, 1); // integer PCM
    u16(out, quint16(channels));
    u32(out, quint32(sampleRate));
    u32(out, quint32(sampleRate * blockAlign));
    u16(out, quint16(blockAlign));
    u16(out, quint16(bitsPerSample));
    tag(out, "data");
    u32(out, quint32(quint64(dataBytes) & 0xFFFFFFFFu));
    return out;
}

} // namespace orvane
