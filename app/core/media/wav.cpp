/*
 * Wraps 16 kHz mono 16-bit PCM in a WAV header, either in memory or from file to file. The file
 * path runs on a worker: it copies into a ".part" file block by block, then renames that to the
 * final name, so a half-written WAV never appears there. Errors travel back as text and are thrown
 * again in the awaiting coroutine.
 */
#include "core/media/wav.h"

#include "platform/media/media_exception.h"
#include "platform/media/pcm_wav_header.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <optional>

namespace orvane {

namespace {

constexpr int kSampleRate = 16000;
constexpr qint64 kCopyBlock = 64 * 1024;

void copyPcmAsWav(const QString &pcmPath, const QString &partPath)
{
    QFile pcm(pcmPath);
    if (!pcm.open(QIODevice::ReadOnly))
        throw MediaException(QStringLiteral("The recording could not be read (%1).").arg(pcm.errorString()));
    const qint64 length = pcm.size();
    QFile wav(partPath);
    if (!wav.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw MediaException(QStringLiteral("The WAV file could not be created (%1).").arg(wav.errorString()));
    auto writeFailed = [&wav] {
        return MediaException(QStringLiteral("The WAV file could not be written (%1).").arg(wav.errorString()));
    };
    if (wav.write(wavHeader(length)) != 44)
        throw writeFailed();
    QByteArray block(kCopyBlock, Qt::Uninitialized);
    qint64 copied = 0;
    // The length taken at the start caps the copy, so bytes appended meanwhile are left out. With
    // 150000 bytes and full reads, the blocks are 65536, 65536 and 18928.
    while (copied < length) {
        const qint64 got = pcm.read(block.data(), std::min(kCopyBlock, length - copied));
        if (got < 0)
            throw MediaException(QStringLiteral("The recording could not be read (%1).").arg(pcm.errorString()));
        if (got == 0)
            break;
        if (wav.write(block.constData(), got) != got)
            throw writeFailed();
        copied += got;
    }
    // A file that shrank while it was read still gets a header that matches its data.
    if (copied != length && (!wav.seek(0) || wav.write(wavHeader(copied)) != 44))
        throw writeFailed();
    // QFile buffers its writes, so a full disk may show only at the flush or the close; both are
    // checked before the file counts as complete.
    if (!wav.flush())
        throw writeFailed();
    wav.close();
    if (wav.error() != QFileDevice::NoError)
        throw writeFailed();
}

std::optional<QString> writeOnWorker(const QString &pcmPath, const QString &wavPath)
{
    const QString partPath = wavPath + QStringLiteral(".part");
    try {
        copyPcmAsWav(pcmPath, partPath);
        // QFile::rename does not overwrite, so an older WAV has to go first, and it is removed
        // only once the new copy is complete.
        if (QFileInfo::exists(wavPath) && !QFile::remove(wavPath))
            throw MediaException(QStringLiteral("The older WAV file could not be replaced."));
        if (!QFile::rename(partPath, wavPath))
            throw MediaException(QStringLiteral("The WAV file could not be moved into place."));
        return std::nullopt;
    } catch (const MediaException &e) {
        // Also covers a failed rename, so the finished ".part" file does not stay behind.
        QFile::remove(partPath);
        return e.message();
    }
}

} // namespace

QByteArray wavHeader(qint64 dataLength)
{
    return pcmWavHeader(dataLength, kSampleRate, 1, 16);
}

QByteArray pcm16ToWav(QByteArrayView pcm)
{
    QByteArray out = wavHeader(pcm.size());
    out.append(pcm);
    return out;
}

QCoro::Task<void> pcmFileToWav(QString pcmPath, QString wavPath)
{
    // Both paths are copied into the task, so the worker does not depend on this coroutine's
    // parameters.
    auto future = QtConcurrent::run(writeOnWorker, pcmPath, wavPath);
    const std::optional<QString> error = co_await future;
    if (error)
        throw MediaException(*error);
}

} // namespace orvane
