#pragma once

// WAV files of capture audio (16 kHz mono signed 16-bit PCM): a 44-byte header followed by the
// PCM bytes unchanged. Written for every segment handed to the speech model, for salvaged
// recordings and as the fallback for kept recordings.

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

namespace orvane {

/// The 44 header bytes for `dataLength` bytes of capture PCM.
QByteArray wavHeader(qint64 dataLength);

/// Header and PCM in one new array.
QByteArray pcm16ToWav(QByteArrayView pcm);

/// Writes the PCM file at `pcmPath` as a WAV file at `wavPath` (through `wavPath` + ".part",
/// replacing an older file), streaming it off the UI thread. Throws MediaException when the PCM
/// cannot be read or the WAV written; nothing is left at `wavPath` then.
QCoro::Task<void> pcmFileToWav(QString pcmPath, QString wavPath);

} // namespace orvane
