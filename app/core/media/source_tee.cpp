/*
 * Writes a running capture's PCM to the note's pending file and keeps the first failure. A tee
 * starts with open, takes chunks through append, and ends with close, which keeps the file, or
 * discard, which deletes it. Write and close errors both go through fail, which stops further
 * appends.
 */
#include "core/media/source_tee.h"

#include "core/media/source_audio.h"
#include "platform/media/media_exception.h"

#include <QDir>

namespace orvane {

// m_file is built from m_path, not from the moved-from parameter, so m_path must stay declared
// before it.
SourceTee::SourceTee(QString path, FailureCallback onFailure)
    : m_path(std::move(path))
    , m_file(m_path)
    , m_onFailure(std::move(onFailure))
{
}

SourceTee::~SourceTee()
{
    m_file.close();
}

std::unique_ptr<SourceTee> SourceTee::open(const QString &noteId, FailureCallback onFailure)
{
    const QString dir = pendingSourceDir();
    if (!QDir().mkpath(dir))
        throw MediaException(QStringLiteral("The folder for the recording could not be created."));
    std::unique_ptr<SourceTee> tee(new SourceTee(pendingSourcePath(noteId), std::move(onFailure)));
    if (!tee->m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw MediaException(QStringLiteral("The recording file could not be created (%1).").arg(tee->m_file.errorString()));
    return tee;
}

void SourceTee::append(QByteArrayView chunk)
{
    if (!isOpen() || chunk.isEmpty())
        return;
    const qint64 written = m_file.write(chunk.data(), chunk.size());
    // A short write counts as a failure too, but the bytes that did reach the file are still
    // counted; a result of -1 adds nothing.
    if (written != chunk.size()) {
        if (written > 0)
            m_written += written;
        fail(m_file.errorString());
        return;
    }
    m_written += written;
}

bool SourceTee::close()
{
    if (!m_file.isOpen())
        return !m_failed;
    m_file.close();
    if (!m_failed && m_file.error() != QFileDevice::NoError)
        fail(m_file.errorString());
    return !m_failed;
}

void SourceTee::discard()
{
    m_file.close();
    QFile::remove(m_path);
}

void SourceTee::fail(const QString &error)
{
    if (m_failed)
        return;
    // Set before the callback runs, so an append made from inside it is dropped.
    m_failed = true;
    m_error = error.isEmpty() ? QStringLiteral("The recording file could not be written.") : error;
    // Copies, and the last statement: the callback may destroy this tee.
    const FailureCallback callback = m_onFailure;
    const QString message = m_error;
    if (callback)
        callback(message);
}

} // namespace orvane
