/*
 * Maps note ids to tee files in the pending folder and back, so that the file name alone links raw
 * audio to its note. It also turns PCM byte counts into durations and names new recordings by the
 * clock.
 */
#include "core/media/source_audio.h"

#include "core/app/app_folders.h"
#include "platform/time/clock.h"

#include <QDir>
#include <QFileInfo>

namespace orvane {

namespace {
const QString kTeeSuffix = QStringLiteral(".pcm");
constexpr qint64 kBytesPerSecond = 32000;
} // namespace

QString pendingSourceDir()
{
    return pendingAudioDir();
}

QString pendingSourcePath(const QString &noteId)
{
    return pendingSourceDir() + QLatin1Char('/') + noteId + kTeeSuffix;
}

bool hasPendingSourceAudio(const QString &noteId)
{
    const QFileInfo info(pendingSourcePath(noteId));
    return info.isFile() && info.size() > 0;
}

QList<PendingTeeFile> listPendingTeeFiles()
{
    QList<PendingTeeFile> tees;
    const QDir dir(pendingSourceDir());
    if (!dir.exists())
        return tees;
    // Sorted by name, and including hidden files, so a tee whose note id starts with a dot is
    // listed too.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (!name.endsWith(kTeeSuffix, Qt::CaseSensitive))
            continue;
        tees.append({entry.filePath(), name.chopped(kTeeSuffix.size())});
    }
    return tees;
}

// Integer division truncates toward zero, so half the divisor is added to the magnitude and the
// sign restored afterwards: 48 bytes give (48 + 16) / 32 = 2 ms, and -48 give -2.
qint64 pcmDurationMs(qint64 bytes)
{
    // bytes / 32000 * 1000 = bytes / 32, rounded half away from zero in integers.
    constexpr qint64 divisor = kBytesPerSecond / 1000;
    if (bytes >= 0)
        return (bytes + divisor / 2) / divisor;
    return -((-bytes + divisor / 2) / divisor);
}

QString newRecordingPath(const QString &extension)
{
    return audioDir() + QLatin1Char('/') + QString::number(Clock::current().nowMicros()) + QLatin1Char('.') + extension;
}

} // namespace orvane
