/*
 * Turns a PCM WAV file into mono 16-bit samples. The path version loads the whole file into memory
 * and hands the bytes to the parser. The parser walks the chunks, remembers the format chunk and
 * returns as soon as it has converted the first data chunk, so the format has to come before the
 * data. Input it cannot use is reported by a WavFormatException, with no partial result.
 */
#include "platform/speech/wav_reader.h"

#include <QFile>

#include <cstring>
#include <optional>

namespace orvane {
namespace {

// Each byte goes through quint8 first; a negative char would otherwise spread its sign into the
// higher bits. The bytes 0x80 0x3E give 0x3E80, which is 16000.
quint16 le16(const char *p)
{
    return quint16(quint8(p[0])) | quint16(quint16(quint8(p[1])) << 8);
}

quint32 le32(const char *p)
{
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16)
        | (quint32(quint8(p[3])) << 24);
}

struct Format {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    bool pcm = false;
};

Format parseFormat(const char *data, qsizetype size)
{
    // The last fixed field read below, the sample width, occupies bytes 14 and 15.
    if (size < 16)
        throw WavFormatException(QStringLiteral("The WAV format chunk is too short."));
    constexpr quint16 kPcm = 1;
    constexpr quint16 kExtensible = 0xFFFE;
    Format format;
    const quint16 tag = le16(data);
    format.channels = le16(data + 2);
    format.sampleRate = int(le32(data + 4));
    format.bitsPerSample = le16(data + 14);
    // An extensible header names the real format in the first two bytes of its sub-format GUID.
    format.pcm = tag == kPcm || (tag == kExtensible && size >= 26 && le16(data + 24) == kPcm);
    return format;
}

} // namespace

std::vector<std::int16_t> readPcm16WavMono(const QString &path, int requiredSampleRate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw WavFormatException(QStringLiteral("Cannot open the audio file %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw WavFormatException(QStringLiteral("Cannot read the audio file %1: %2").arg(path, file.errorString()));
    return parsePcm16WavMono(bytes, requiredSampleRate);
}

std::vector<std::int16_t> parsePcm16WavMono(const QByteArray &bytes, int requiredSampleRate)
{
    const char *base = bytes.constData();
    const qsizetype size = bytes.size();
    // Twelve bytes hold "RIFF", a size and "WAVE". That size is not consulted; the walk is bounded
    // by the number of bytes really present.
    if (size < 12 || std::memcmp(base, "RIFF", 4) != 0 || std::memcmp(base + 8, "WAVE", 4) != 0)
        throw WavFormatException(QStringLiteral("The audio file is not a WAV file."));

    std::optional<Format> format;
    qsizetype offset = 12;
    // Runs while a whole eight-byte chunk header is left. A chunk at offset 12 that declares 5
    // bytes has its body at 20 and is followed by one pad byte, so the next header is at 26.
    while (offset + 8 <= size) {
        const char *header = base + offset;
        const qsizetype declared = qsizetype(le32(header + 4));
        const qsizetype bodyStart = offset + 8;
        const qsizetype available = size - bodyStart;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // The size is cut to the bytes present, so a truncated chunk is not read past the end
            // of the buffer.
            format = parseFormat(base + bodyStart, std::min(declared, available));
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!format)
                throw WavFormatException(QStringLiteral("The WAV file has no format before its data."));
            if (!format->pcm || format->bitsPerSample != 16)
                throw WavFormatException(QStringLiteral("The WAV file is not 16-bit PCM."));
            if (format->sampleRate != requiredSampleRate)
                throw WavFormatException(QStringLiteral("The WAV file has %1 Hz; %2 Hz is required.")
                                             .arg(format->sampleRate)
                                             .arg(requiredSampleRate));
            // Both divisions below depend on this: zero channels would make frameBytes zero.
            if (format->channels < 1)
                throw WavFormatException(QStringLiteral("The WAV file has no channel."));
            const qsizetype dataBytes = std::min(declared, available);
            const qsizetype frameBytes = qsizetype(format->channels) * 2;
            // Integer division drops an incomplete last frame: 10 bytes of stereo make 10 / 4 = 2
            // frames and the last 2 bytes are ignored.
            const qsizetype frames = dataBytes / frameBytes;
            std::vector<std::int16_t> samples(std::size_t(frames), 0);
            const char *data = base + bodyStart;
            for (qsizetype i = 0; i < frames; ++i) {
                // 32 bits are enough for the largest channel count the header can state: 65535
                // times 32768 is 2147450880, below the limit of 2147483647.
                qint32 sum = 0;
                for (int c = 0; c < format->channels; ++c)
                    sum += qint16(le16(data + i * frameBytes + c * 2));
                // The mean is rounded towards zero: channels of 100 and -103 give -3 / 2 = -1.
                samples[std::size_t(i)] = std::int16_t(sum / format->channels);
            }
            return samples;
        }
        // Chunks are padded to an even length.
        offset = bodyStart + declared + (declared & 1);
    }
    // Also reached when a declared size carries the offset past the end of the file.
    throw WavFormatException(QStringLiteral("The WAV file has no data."));
}

} // namespace orvane
