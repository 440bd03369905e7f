#pragma once

// A scripted audio engine: it records what the player asked of it, holds each load until the test
// answers it (or, with autoLoad, loads at once), and reports playing, position, duration and
// processing state when told to.

#include "platform/audio/audio_engine.h"

#include <QCoroSignal>
#include <QStringList>

#include <vector>

namespace orvane::test {

class FakeAudioEngine : public AudioEngine
{
    Q_OBJECT

public:
    enum class Outcome { loaded, failed, interrupted };

    QCoro::Task<void> setSource(QUrl fileUrl) override
    {
        const int load = int(sources.size());
        sources.push_back(fileUrl.toLocalFile());
        calls << QStringLiteral("source");
        if (autoLoad)
            co_return;
        for (;;) {
            auto answering = qCoro(this, &FakeAudioEngine::answered);
            const auto [answeredLoad, outcome] = co_await std::move(answering);
            if (answeredLoad != load)
                continue;
            if (outcome == Outcome::interrupted)
                throw AudioEngineInterruptedException();
            if (outcome == Outcome::failed)
                throw AudioEngineException(QStringLiteral("Cannot open the file."));
            co_return;
        }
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
    void answer(int load, Outcome outcome) { Q_EMIT answered(load, outcome); }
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

Q_SIGNALS:
    void answered(int load, orvane::test::FakeAudioEngine::Outcome outcome);

private:
    bool m_playing = false;
};

} // namespace orvane::test
