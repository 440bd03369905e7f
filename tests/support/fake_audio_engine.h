#pragma once

// A scripted audio engine: it records what the player asked of it, holds each load until the test
// answers it (or, with autoLoad, loads at once), and reports playing, position, duration and
// processing state when told to.

#include "platform/audio/audio_engine.h"

#include <QCoroSignal>
#include <QStringList>

#include <vector>

namespace orvane::test {

enum class FakeLoadOutcome { loaded, failed, interrupted };

/// The answer to one load of the fake engine.
class FakeLoadGate : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void opened(orvane::test::FakeLoadOutcome outcome);
};

class FakeAudioEngine : public AudioEngine
{
    Q_OBJECT

public:
    using Outcome = FakeLoadOutcome;

    QCoro::Task<void> setSource(QUrl fileUrl) override
    {
        sources.push_back(fileUrl.toLocalFile());
        calls << QStringLiteral("source");
        if (autoLoad)
            co_return;
        // Each load waits on a gate of its own, so that answering one resumes no other.
        auto *gate = new FakeLoadGate(this);
        m_gates.push_back(gate);
        auto answering = qCoro(gate, &FakeLoadGate::opened);
        const Outcome outcome = co_await std::move(answering);
        if (outcome == Outcome::interrupted)
            throw AudioEngineInterruptedException();
        if (outcome == Outcome::failed)
            throw AudioEngineException(QStringLiteral("Cannot open the file."));
    }
    void play() override
    {
        calls << QStringLiteral("play");
        setPlaying(true);
    }
    void pause() override
    {
        calls << QStringLiteral("pause");
        setPlaying(false);
    }
    void stop() override
    {
        calls << QStringLiteral("stop");
        setPlaying(false);
        if (stopThrows)
            throw AudioEngineException(QStringLiteral("The engine is gone."));
    }
    void seek(std::chrono::milliseconds position) override
    {
        calls << QStringLiteral("seek %1").arg(position.count());
        Q_EMIT positionChanged(position.count());
    }
    void setSpeed(double speed) override { calls << QStringLiteral("speed %1").arg(speed); }
    bool isPlaying() const override { return m_playing; }

    /// Finishes the load numbered `load` (0 for the first setSource).
    void answer(int load, Outcome outcome)
    {
        if (load >= 0 && std::size_t(load) < m_gates.size())
            Q_EMIT m_gates[std::size_t(load)]->opened(outcome);
    }
    void setPlaying(bool playing)
    {
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }

    std::vector<QString> sources;
    QStringList calls;
    bool stopThrows = false;
    /// Every load succeeds at once.
    bool autoLoad = false;

private:
    bool m_playing = false;
    std::vector<FakeLoadGate *> m_gates;
};

} // namespace orvane::test
