/*
 * Drives one audio engine and mirrors what it reports into the state that watchers draw. playNote
 * makes the engine through _engine(), whose connections then carry playing, position and duration
 * into the state, while seek, cycleSpeed and setExpanded write the state themselves. Loading is
 * asynchronous, so playNote checks after the wait that its note is still the one in the state.
 * close() resets the state and stops the engine but keeps it for the next load; _disposeEngine()
 * destroys it.
 */
#include "features/player/audio_player_controller.h"

#include "core/app/event_log.h"

#include <array>

namespace orvane {

using std::chrono::milliseconds;

double nextPlayerSpeed(double speed)
{
    // Comparing doubles exactly works because each of these rates has an exact binary form. From
    // 0.75 at index 4, (4 + 1) % 5 = 0 leads back to 1.
    static constexpr std::array<double, 5> kCycle = {1.0, 1.25, 1.5, 2.0, 0.75};
    for (std::size_t i = 0; i < kCycle.size(); ++i) {
        if (kCycle[i] == speed)
            return kCycle[(i + 1) % kCycle.size()];
    }
    return 1.0;
}

AudioPlayerController::~AudioPlayerController()
{
    _disposeEngine();
}

AudioPlayerState AudioPlayerController::build(Ref &ref)
{
    ref.onDispose([this] { _disposeEngine(); });
    return {};
}

AudioEngine &AudioPlayerController::_engine()
{
    if (m_engine)
        return *m_engine;
    m_engine = ref().read(audioEngineFactoryProvider)();
    AudioEngine *engine = m_engine.get();
    m_processing = AudioProcessingState::idle;
    m_subscriptions.push_back(QObject::connect(engine, &AudioEngine::playingChanged, engine, [this](bool playing) {
        auto next = state();
        next.playing = playing;
        setState(std::move(next));
    }));
    m_subscriptions.push_back(QObject::connect(engine, &AudioEngine::positionChanged, engine, [this](qint64 ms) {
        auto next = state();
        next.position = milliseconds(ms);
        setState(std::move(next));
    }));
    m_subscriptions.push_back(
        QObject::connect(engine, &AudioEngine::durationChanged, engine, [this](qint64 ms, bool known) {
            if (!known)
                return;
            auto next = state();
            next.duration = milliseconds(ms);
            setState(std::move(next));
        }));
    m_subscriptions.push_back(QObject::connect(engine, &AudioEngine::processingStateChanged, engine,
                                               [this](AudioProcessingState s) { _onProcessingState(s); }));
    return *m_engine;
}

void AudioPlayerController::_disposeEngine()
{
    // Disconnected before the engine is destroyed, so nothing it emits while going down reaches
    // setState. A second call, from the destructor after onDispose, finds nothing left to do.
    for (const auto &connection : m_subscriptions)
        QObject::disconnect(connection);
    m_subscriptions.clear();
    m_engine.reset();
}

void AudioPlayerController::_onProcessingState(AudioProcessingState next)
{
    if (next == m_processing)
        return;
    // Stored before pause and seek, so a repeated "completed" arriving during them stops at the
    // check above.
    m_processing = next;
    // A finished recording rests at its start, paused, with the bars still showing it.
    if (next == AudioProcessingState::completed) {
        m_engine->pause();
        m_engine->seek(milliseconds(0));
    }
}

QCoro::Task<bool> AudioPlayerController::playNote(QString noteId, QString title, QString path)
{
    AudioEngine &engine = _engine();
    const AudioPlayerState current = state();
    if (current.id == noteId && current.path == path) {
        engine.play();
        co_return true;
    }
    AudioPlayerState loaded;
    loaded.id = noteId;
    loaded.title = title;
    loaded.path = path;
    loaded.expanded = current.expanded;
    loaded.speed = current.speed;
    // Set before the load starts: the bars show the new note at once, and stillLoaded has an id
    // and path to compare. Position and duration restart at zero; only the expanded flag and the
    // rate carry over.
    setState(loaded);

    const auto stillLoaded = [&] { return mounted() && state().id == noteId && state().path == path; };
    try {
        auto loading = engine.setSource(QUrl::fromLocalFile(path));
        co_await std::move(loading);
        // A later playNote owns the engine now; it plays its own note.
        if (!stillLoaded())
            co_return true;
        // The rate is read from the state again because cycleSpeed may have changed it during the
        // load.
        m_engine->setSpeed(state().speed);
        m_engine->play();
    } catch (const AudioEngineInterruptedException &) {
        co_return true;
    } catch (const std::exception &error) {
        // A failure of an earlier note must not close the one loaded after it.
        if (!stillLoaded())
            co_return true;
        EventLog::error(QStringLiteral("audio.play-failed"), error);
        close();
        co_return false;
    }
    co_return true;
}

void AudioPlayerController::togglePlay()
{
    if (!m_engine)
        return;
    if (m_engine->isPlaying()) {
        m_engine->pause();
        return;
    }
    const auto &current = state();
    // At 60 s of 60 s this rewinds first. While the duration is still 0, the first test keeps
    // position 0 from counting as the end.
    if (current.duration > milliseconds(0) && current.position >= current.duration)
        seek(milliseconds(0));
    m_engine->play();
}

void AudioPlayerController::seek(milliseconds target)
{
    const auto &current = state();
    if (target < milliseconds(0))
        target = milliseconds(0);
    if (current.duration > milliseconds(0) && target > current.duration)
        target = current.duration;
    // The state moves before the engine does, so the bars follow without waiting for a position
    // report.
    auto next = current;
    next.position = target;
    setState(std::move(next));
    if (m_engine)
        m_engine->seek(target);
}

void AudioPlayerController::seekBy(milliseconds delta)
{
    // From 5 s, a delta of -10 s asks for -5 s, which seek holds at 0.
    seek(state().position + delta);
}

void AudioPlayerController::cycleSpeed()
{
    auto next = state();
    next.speed = nextPlayerSpeed(next.speed);
    const double speed = next.speed;
    setState(std::move(next));
    if (m_engine)
        m_engine->setSpeed(speed);
}

void AudioPlayerController::setExpanded(bool expanded)
{
    auto next = state();
    next.expanded = expanded;
    setState(std::move(next));
}

void AudioPlayerController::close()
{
    // Reset first: a playNote still waiting for its load then finds its id gone and does not start
    // playing, and a failing stop() cannot leave the old note shown.
    setState(AudioPlayerState{});
    if (!m_engine)
        return;
    try {
        m_engine->stop();
    } catch (const std::exception &) {
        // Nothing is loaded any more whatever the engine says; the next load starts afresh.
    }
}

} // namespace orvane
