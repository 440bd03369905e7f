/*
 * Encrypts a recording into a file of separately sealed frames and decrypts it again, one frame at
 * a time, so memory use does not grow with the recording. A header comes first; each frame is then
 * a flag byte, a big-endian box length and the sealed box. The frame's index and final flag are
 * its associated data, which ties a box to its place in the file. Decryption writes each frame as
 * soon as it opens, so after an exception the destination may hold part of the recording and the
 * caller has to discard it. The task forms run the blocking ones on a worker.
 */
#include "core/sync/crypto/audio_cipher.h"

#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/sync/crypto/worker_call.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// Four magic bytes, one version byte and four bytes of frame size: 4 + 1 + 4 = 9.
constexpr qsizetype kHeaderBytes = 9;

[[noreturn]] void fileError(const QString &what, const QFile &file)
{
    throw CryptoFileException(what + u" "_s + QDir::toNativeSeparators(file.fileName()) + u": "_s
                              + file.errorString());
}

[[noreturn]] void formatError(const QString &message)
{
    throw AudioCipherFormatException(message);
}

void openFiles(QFile &source, QFile &destination)
{
    // The source is opened first, so a missing source fails before Truncate empties an existing
    // destination.
    if (!source.open(QIODevice::ReadOnly))
        fileError(u"Could not open"_s, source);
    if (!destination.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fileError(u"Could not open"_s, destination);
}

void finish(QFile &destination)
{
    // QFile buffers its writes, so a full disk may show only here; left to the destructor, that
    // failure would go unreported.
    if (!destination.flush())
        fileError(u"Could not write"_s, destination);
}

quint32 readU32(const QByteArray &bytes)
{
    return qFromBigEndian<quint32>(bytes.constData());
}

} // namespace

QByteArray AudioCipher::_header()
{
    QByteArray header(kMagic, 4);
    header.append(char(kVersion));
    char size[4];
    qToBigEndian<quint32>(quint32(kFrameBytes), size);
    header.append(size, 4);
    return header;
}

// Builds five bytes, the big-endian index and then the flag: frame 2 as the final one gives 00 00
// 00 02 01. Writer and reader must build them alike, or no frame opens.
QByteArray AudioCipher::_aad(quint32 index, bool isFinal)
{
    QByteArray aad(5, Qt::Uninitialized);
    qToBigEndian<quint32>(index, aad.data());
    aad[4] = isFinal ? char(1) : char(0);
    return aad;
}

void AudioCipher::_writeU32(QFile &out, quint32 value)
{
    char bytes[4];
    qToBigEndian<quint32>(value, bytes);
    if (out.write(bytes, 4) != 4)
        fileError(u"Could not write"_s, out);
}

void AudioCipher::_writeFrame(QFile &out, const QByteArray &audioKey, quint32 index, bool isFinal,
                              const QByteArray &clear)
{
    // Sealed before anything is written, because the length that precedes the box is that of the
    // sealed bytes, not of the clear ones.
    const QByteArray box = SyncCrypto::seal(audioKey, clear, _aad(index, isFinal));
    const char flag = isFinal ? char(1) : char(0);
    if (out.write(&flag, 1) != 1)
        fileError(u"Could not write"_s, out);
    _writeU32(out, quint32(box.size()));
    if (out.write(box) != box.size())
        fileError(u"Could not write"_s, out);
}

// A single read may return less than was asked for, so the loop goes on until the chunk is full or
// the file ends. An empty result therefore means the end of the file, which encryptFileBlocking
// relies on to find the final frame.
QByteArray AudioCipher::_readUpTo(QFile &in)
{
    QByteArray chunk(kFrameBytes, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < kFrameBytes) {
        const qint64 got = in.read(chunk.data() + filled, kFrameBytes - filled);
        if (got < 0)
            fileError(u"Could not read"_s, in);
        if (got == 0)
            break;
        filled += got;
    }
    chunk.truncate(filled);
    return chunk;
}

// `eofOk` accepts the end of the file only before the first byte. With `count` 9, no bytes left
// gives none, while 5 bytes left throws even when `eofOk` is true.
std::optional<QByteArray> AudioCipher::_readExactly(QFile &in, qint64 count, bool eofOk)
{
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < count) {
        const qint64 got = in.read(bytes.data() + filled, count - filled);
        if (got < 0)
            fileError(u"Could not read"_s, in);
        if (got == 0) {
            if (filled == 0 && eofOk)
                return std::nullopt;
            formatError(u"Unexpected end of encrypted audio file"_s);
        }
        filled += got;
    }
    return bytes;
}

void AudioCipher::_verifyHeader(const QByteArray &header)
{
    if (!header.startsWith(QByteArrayView(kMagic, 4)))
        formatError(u"Not an Orvane encrypted audio file"_s);
    // Read as unsigned because char may be signed; a byte of 200 would otherwise be shown as -56
    // in the error.
    const auto version = quint8(header.at(4));
    if (version != kVersion)
        formatError(u"Unsupported encrypted audio version "_s + QString::number(version));
}

void AudioCipher::encryptFileBlocking(const QString &destinationPath, const QByteArray &audioKey,
                                      const QString &sourcePath)
{
    QFile source(sourcePath);
    QFile destination(destinationPath);
    openFiles(source, destination);
    const QByteArray header = _header();
    if (destination.write(header) != header.size())
        fileError(u"Could not write"_s, destination);

    QByteArray current = _readUpTo(source);
    if (current.isEmpty()) {
        // An empty recording still gets a final frame, since a file with a header alone is
        // rejected as truncated when decrypted.
        _writeFrame(destination, audioKey, 0, true, current);
    } else {
        // A frame is final when nothing follows it, so the next chunk is read before sealing:
        // a source of a whole number of frames ends without an empty trailing frame.
        for (quint32 index = 0;; ++index) {
            QByteArray next = _readUpTo(source);
            // A source of two and a half frames gives frames 0 and 1 with flag 0, then a shorter
            // frame 2 with flag 1.
            const bool isFinal = next.isEmpty();
            _writeFrame(destination, audioKey, index, isFinal, current);
            if (isFinal)
                break;
            current = std::move(next);
        }
    }
    finish(destination);
}

void AudioCipher::decryptFileBlocking(const QString &destinationPath, const QByteArray &audioKey,
                                      const QString &sourcePath)
{
    QFile source(sourcePath);
    QFile destination(destinationPath);
    openFiles(source, destination);

    // Allowing the end here separates an empty file, which has its own message, from one cut off
    // inside the header.
    const std::optional<QByteArray> header = _readExactly(source, kHeaderBytes, true);
    if (!header)
        formatError(u"Empty encrypted audio file"_s);
    _verifyHeader(*header);

    for (quint32 index = 0;; ++index) {
        const std::optional<QByteArray> flag = _readExactly(source, 1, true);
        // The file may not end between frames either: only a frame flagged final leaves the loop,
        // so a recording cut at a frame boundary is not taken for a complete one.
        if (!flag)
            formatError(u"Encrypted audio file is truncated (no final frame)"_s);
        const bool isFinal = flag->at(0) == char(1);
        const quint32 boxLength = readU32(*_readExactly(source, 4, false));
        // No writer makes a longer box; refusing it here keeps a damaged length field from
        // asking for gigabytes of memory.
        if (boxLength > quint32(kMaxBoxBytes)) {
            formatError(
                u"Encrypted audio frame %1 is too long (%2 bytes)"_s.arg(index).arg(boxLength));
        }
        const QByteArray box = *_readExactly(source, qint64(boxLength), false);
        // The index is counted here and not read from the file, so a frame that was moved,
        // repeated or left out meets an index it was not sealed with and does not open. The flag,
        // stored outside the box, is checked the same way.
        const QByteArray clear = SyncCrypto::open(box, audioKey, _aad(index, isFinal));
        if (destination.write(clear) != clear.size())
            fileError(u"Could not write"_s, destination);
        if (isFinal)
            break;
    }
    // Probes for one more byte; none is the expected result, as nothing may follow the final
    // frame.
    if (_readExactly(source, 1, true))
        formatError(u"Encrypted audio file has trailing data"_s);
    finish(destination);
}

QCoro::Task<void> AudioCipher::encryptFile(QString destinationPath, QByteArray audioKey,
                                           QString sourcePath)
{
    // The lambda copies the paths and the key, so the worker does not depend on this coroutine's
    // frame.
    auto work = runOnWorker([destinationPath, audioKey, sourcePath] {
        encryptFileBlocking(destinationPath, audioKey, sourcePath);
    });
    co_await work;
}

QCoro::Task<void> AudioCipher::decryptFile(QString destinationPath, QByteArray audioKey,
                                           QString sourcePath)
{
    auto work = runOnWorker([destinationPath, audioKey, sourcePath] {
        decryptFileBlocking(destinationPath, audioKey, sourcePath);
    });
    co_await work;
}

} // namespace orvane
