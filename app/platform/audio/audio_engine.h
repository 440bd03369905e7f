#pragma once

// The audio player under the note player: one file source at a time, with play, pause, stop, seek
// and speed, and its reports (playing, position, duration, processing state) as signals on the UI
// thread. The real one plays through libmpv (mpv_audio_engine.h); tests script a fake.
//
//   engine->setSource(QUrl::fromLocalFile(path));   // awaited: fails when the file cannot play
//   engine->play();

#include "platform/errors/message_exception.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>

namespace orvane {

/// A file that cannot be opened or played.
class AudioEngineException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// A load that a later load superseded before it finished; not a failure of the file.
class AudioEngineInterruptedException : public AudioEngineException
{
public:
    AudioEngineInterruptedException()
        : AudioEngineException(QStringLiteral("The load was interrupted by another one."))
    {
    }
};

enum class AudioProcessingState { idle, loading, ready, completed };

class AudioEngine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// Loads the file at `fileUrl`, paused at its start; finishes once it is ready to play. Throws
    /// AudioEngineInterruptedException when another setSource supersedes it, AudioEngineException
    /// when the file cannot be played.
    virtual QCoro::Task<void> setSource(QUrl fileUrl) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    /// Unloads the source. Throws AudioEngineException when the engine fails.
    virtual void stop() = 0;
    virtual void seek(std::chrono::milliseconds position) = 0;
    virtual void setSpeed(double speed) = 0;
    /// Whether playback runs now.
    virtual bool isPlaying() const = 0;

Q_SIGNALS:
    void playingChanged(bool playing);
    void positionChanged(qint64 positionMs);
    /// The length of the source once known; `known` false when the engine cannot tell.
    void durationChanged(qint64 durationMs, bool known);
    void processingStateChanged(orvane::AudioProcessingState state);
};

} // namespace orvane
