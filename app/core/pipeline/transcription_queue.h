#pragma once

// Turns the segments of a recording into text in segment order without holding up the microphone
// callback and without keeping segments in memory. Two ordered stages: each enqueued segment is
// spilled to a temporary WAV file (one spill at a time, in enqueue order); a single drainer then
// transcribes the spilled files one at a time, deletes each and reports its text with the
// segment's index. A segment that cannot be spilled or transcribed reports the empty text.
//
// Everything runs on the UI thread. The queue may be dropped while work is under way: running
// steps then report nothing, and files not yet transcribed are deleted.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace orvane {

class TranscriptionQueue
{
public:
    /// Writes segment `index` to a temporary WAV file and gives its path.
    using Spill = std::function<QCoro::Task<QString>(int index, QByteArray pcm)>;
    /// Recognises the WAV file at `path`.
    using Transcribe = std::function<QCoro::Task<QString>(QString path)>;
    /// Receives the text of segment `index` (empty after a failure).
    using OnResult = std::function<void(int index, const QString &text)>;
    /// Writes one event line (name and detail) to the application's event log.
    using LogEvent = std::function<void(const QString &event, const QString &detail)>;

    /// A queue with its three steps and the event-log writer it reports its first failure to.
    TranscriptionQueue(Spill spill, Transcribe transcribe, OnResult onResult, LogEvent logEvent);
    /// Stops reporting and deletes the spilled files that were not transcribed.
    ~TranscriptionQueue();
    TranscriptionQueue(const TranscriptionQueue &) = delete;
    TranscriptionQueue &operator=(const TranscriptionQueue &) = delete;

    /// Hands over segment `index`; returns at once, the spill starts on the next event-loop turn
    /// after the previous segment's spill.
    void enqueue(int index, QByteArray pcm);
    /// Completes when every segment enqueued so far has been spilled, transcribed and reported.
    /// A paused queue with spilled segments completes only after resume.
    QCoro::Task<void> drainToCompletion();
    /// Stops the drainer after the segment being transcribed.
    void pause();
    /// Lets the drainer go on.
    void resume();
    /// After the spills under way, drops every spilled segment not yet being transcribed and
    /// deletes its file; nothing is reported for them.
    QCoro::Task<void> clearPending();

    /// Whether the queue is paused.
    bool isPaused() const;
    /// Spilled segments waiting for the drainer.
    int pendingCount() const;

    /// Deletes the file at `path` if it exists, ignoring every error.
    static QCoro::Task<void> _deleteQuietly(QString path);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace orvane
