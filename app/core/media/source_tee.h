#pragma once

// The writer of a recording's tee: the raw PCM of a running capture appended chunk by chunk to
// the note's pending file, so that a crash or a failed stop leaves the audio on disk for the
// salvage. A write failure is reported once and later chunks are dropped; the recording itself
// goes on without its copy.

#include <QByteArrayView>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

namespace orvane {

/// The open tee of one recording.
class SourceTee
{
public:
    /// Called once with the error text when a write or the final flush fails.
    using FailureCallback = std::function<void(const QString &error)>;

    /// Creates the pending folder and opens the note's tee, truncating an older one. Throws
    /// MediaException when the folder or the file cannot be made.
    static std::unique_ptr<SourceTee> open(const QString &noteId, FailureCallback onFailure = {});

    /// Closes the file (without deleting it).
    ~SourceTee();
    SourceTee(const SourceTee &) = delete;
    SourceTee &operator=(const SourceTee &) = delete;

    /// The tee's path.
    QString path() const { return m_path; }
    /// Bytes written so far.
    qint64 bytesWritten() const { return m_written; }
    /// Still accepting chunks: opened, not closed and no write failed.
    bool isOpen() const { return m_file.isOpen() && !m_failed; }
    /// A write failed.
    bool hasFailed() const { return m_failed; }
    /// The failure's text, empty without one.
    QString errorString() const { return m_error; }

    /// Appends a chunk straight to the file (no buffering in this process, so that everything
    /// appended survives a crash of the app). Dropped after a failure or close.
    void append(QByteArrayView chunk);

    /// Closes the file; returns false when the tee failed at some point (the failure callback
    /// has been told). Closing twice does nothing.
    bool close();

    /// Closes the file ignoring failures and deletes it, ignoring a missing file or any error.
    void discard();

private:
    SourceTee(QString path, FailureCallback onFailure);
    void fail(const QString &error);

    QString m_path;
    QFile m_file;
    FailureCallback m_onFailure;
    qint64 m_written = 0;
    bool m_failed = false;
    QString m_error;
};

} // namespace orvane
