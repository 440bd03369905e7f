#pragma once

// Encrypted recordings: a 9-byte header ("QRAB", version 1, frame size) and then frames of at
// most 4 MiB of clear audio, each a sealed box under the audio key whose associated data binds
// the frame's index and whether it is the last one, so frames cannot be reordered, dropped or cut
// off at a frame boundary. Both directions stream, holding one frame at a time.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

class QFile;

namespace orvane {

class AudioCipher
{
public:
    AudioCipher() = delete;

    /// Clear bytes in every frame but the last.
    static constexpr qint64 kFrameBytes = 4 * 1024 * 1024;
    /// The longest sealed box a frame can hold.
    static constexpr qint64 kMaxBoxBytes = kFrameBytes + 28;
    /// The file's first four bytes.
    static constexpr char kMagic[] = "QRAB";
    /// The one format version.
    static constexpr quint8 kVersion = 1;

    /// Writes the encrypted form of `sourcePath` to `destinationPath` (created or truncated), on
    /// a worker. Throws CryptoFileException when a file cannot be opened, read or written.
    static QCoro::Task<void> encryptFile(QString destinationPath, QByteArray audioKey,
                                         QString sourcePath);

    /// Writes the clear audio of the encrypted `sourcePath` to `destinationPath` (created or
    /// truncated), on a worker. Throws AudioCipherFormatException for a broken framing,
    /// CryptoAuthenticationException for a wrong key or altered, reordered or dropped frames,
    /// CryptoArgumentException for a box under 28 bytes and CryptoFileException for I/O
    /// failures. A failure leaves a partial destination for the caller to delete.
    static QCoro::Task<void> decryptFile(QString destinationPath, QByteArray audioKey,
                                         QString sourcePath);

    /// Blocking form of encryptFile, for code already on a worker.
    static void encryptFileBlocking(const QString &destinationPath, const QByteArray &audioKey,
                                    const QString &sourcePath);
    /// Blocking form of decryptFile, for code already on a worker.
    static void decryptFileBlocking(const QString &destinationPath, const QByteArray &audioKey,
                                    const QString &sourcePath);

private:
    static QByteArray _header();
    static QByteArray _aad(quint32 index, bool isFinal);
    static void _writeU32(QFile &out, quint32 value);
    static void _writeFrame(QFile &out, const QByteArray &audioKey, quint32 index, bool isFinal,
                            const QByteArray &clear);
    static QByteArray _readUpTo(QFile &in);
    static std::optional<QByteArray> _readExactly(QFile &in, qint64 count, bool eofOk);
    static void _verifyHeader(const QByteArray &header);
};

} // namespace orvane
