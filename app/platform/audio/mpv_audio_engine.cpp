/*
 * Plays one file at a time through the playback library, whose entries are looked up and whose
 * player is created at the first setSource. Requests go straight to the player, and its answers
 * come back as events: wakeUp queues _drain on the engine's thread, which updates the state and
 * emits the signals. Each load has a number, and loadSettled carries that number and the outcome
 * to the setSource call waiting for it. Playing means that a file is loaded and the player is not
 * paused.
 */
#include "platform/audio/mpv_audio_engine.h"

#include "platform/audio/player_plugin_api.h"
#include "platform/libraries/side_library.h"

#include <QCoroSignal>

namespace orvane {

namespace {

struct PlayerEntries {
    OrvanePlayerCreate create = nullptr;
    OrvanePlayerDestroy destroy = nullptr;
    OrvanePlayerCommand command = nullptr;
    OrvanePlayerSetFlag setFlag = nullptr;
    OrvanePlayerSetNumber setNumber = nullptr;
    OrvanePlayerNextEvent nextEvent = nullptr;
};

// Throws if even one entry is absent. The engine assigns the result as a whole, so it never holds
// a partly filled table.
PlayerEntries resolveEntries()
{
    QString error;
    QLibrary *library = openSideLibrary(kPlayerLibraryName, &error);
    if (!library)
        throw AudioEngineException(QStringLiteral("The playback support could not be loaded (%1).").arg(error));
    const auto entry = [library](const char *name) {
        auto *resolved = reinterpret_cast<void *>(library->resolve(name));
        if (!resolved) {
            throw AudioEngineException(
                QStringLiteral("The playback support could not be loaded (%1).").arg(library->errorString()));
        }
        return resolved;
    };
    PlayerEntries entries;
    entries.create = reinterpret_cast<OrvanePlayerCreate>(entry(kPlayerCreateEntry));
    entries.destroy = reinterpret_cast<OrvanePlayerDestroy>(entry(kPlayerDestroyEntry));
    entries.command = reinterpret_cast<OrvanePlayerCommand>(entry(kPlayerCommandEntry));
    entries.setFlag = reinterpret_cast<OrvanePlayerSetFlag>(entry(kPlayerSetFlagEntry));
    entries.setNumber = reinterpret_cast<OrvanePlayerSetNumber>(entry(kPlayerSetNumberEntry));
    entries.nextEvent = reinterpret_cast<OrvanePlayerNextEvent>(entry(kPlayerNextEventEntry));
    return entries;
}

// Marks an interrupted load in loadSettled's reason, next to empty for success and the player's
// text for a failure. The leading control character keeps it distinct from readable error text.
const QString kInterrupted = QStringLiteral("\x01interrupted");

class MpvAudioEngine final : public AudioEngine
{
    Q_OBJECT

public:
    explicit MpvAudioEngine(QStringList options)
        : m_options(std::move(options))
    {
    }

    ~MpvAudioEngine() override
    {
        // Destroyed before the QObject part goes, so wakeUp is no longer called with this engine.
        // Calls to _drain that are still queued are discarded by Qt along with the object.
        if (m_player)
            m_entries.destroy(m_player);
    }

    QCoro::Task<void> setSource(QUrl fileUrl) override
    {
        _open();
        // Numbers start at 1, which leaves 0 for no load and for commands whose reply is ignored.
        const quint64 load = ++m_lastLoad;
        // If load 1 is pending when load 2 starts, loadSettled(1, kInterrupted) makes the first
        // caller throw AudioEngineInterruptedException. It has to go out while m_loading still
        // holds the old number.
        if (m_loading != 0)
            Q_EMIT loadSettled(m_loading, kInterrupted);
        m_loading = load;
        _setLoaded(false);
        Q_EMIT processingStateChanged(AudioProcessingState::loading);
        QString error;
        // Loaded paused at its start: the caller sets the rate before it plays.
        if (!m_entries.setFlag(m_player, "pause", true, &error)
            || !m_entries.command(m_player, {QStringLiteral("loadfile"), fileUrl.toLocalFile(), QStringLiteral("replace")},
                                  load, &error)) {
            // A rejected command brings no event that would settle this load, so it is cleared
            // here.
            m_loading = 0;
            throw AudioEngineException(error);
        }
        // The wait begins without returning to the event loop after the command, so a queued
        // _drain cannot settle this load before anyone listens.
        for (;;) {
            auto settling = qCoro(this, &MpvAudioEngine::loadSettled);
            const auto [settled, reason] = co_await std::move(settling);
            // Every waiting setSource sees every settlement; one meant for another load sends this
            // one back to waiting.
            if (settled != load)
                continue;
            if (reason == kInterrupted)
                throw AudioEngineInterruptedException();
            if (!reason.isEmpty())
                throw AudioEngineException(reason);
            co_return;
        }
    }

    // Neither call touches m_paused. isPlaying and playingChanged follow once the player reports
    // its pause property, and before the first setSource both calls do nothing.
    void play() override { _setFlag("pause", false); }
    void pause() override { _setFlag("pause", true); }

    void stop() override
    {
        if (!m_player)
            return;
        if (m_loading != 0) {
            Q_EMIT loadSettled(m_loading, kInterrupted);
            m_loading = 0;
        }
        QString error;
        if (!m_entries.command(m_player, {QStringLiteral("stop")}, 0, &error))
            throw AudioEngineException(error);
        // Done at once, without waiting for the player's endFile event. When that arrives the
        // engine is already unloaded, so playingChanged is not emitted twice.
        _setLoaded(false);
        Q_EMIT processingStateChanged(AudioProcessingState::idle);
    }

    void seek(std::chrono::milliseconds position) override
    {
        // Without a loaded file the seek is dropped, not kept for later, so callers seek after
        // setSource has finished.
        if (!m_player || !m_loaded)
            return;
        QString error;
        // The player takes seconds: 1500 ms is sent as "1.500", and three decimals keep the full
        // millisecond.
        m_entries.command(m_player,
                          {QStringLiteral("seek"), QString::number(double(position.count()) / 1000.0, 'f', 3),
                           QStringLiteral("absolute+exact")},
                          0, &error);
    }

    void setSpeed(double speed) override
    {
        // Before the first setSource there is no player, and the speed is not remembered for it.
        if (!m_player)
            return;
        QString error;
        m_entries.setNumber(m_player, "speed", speed, &error);
    }

    bool isPlaying() const override { return m_loaded && !m_paused; }

Q_SIGNALS:
    /// The load numbered `load` finished: `reason` is empty on success.
    void loadSettled(quint64 load, QString reason);

private:
    static void wakeUp(void *context)
    {
        // libmpv calls this on its own thread; the events are read on the engine's.
        auto *engine = static_cast<MpvAudioEngine *>(context);
        // Several wakeups can queue several drains. The first empties the event queue and the
        // later ones find nothing to do.
        QMetaObject::invokeMethod(engine, &MpvAudioEngine::_drain, Qt::QueuedConnection);
    }

    void _open()
    {
        if (m_player)
            return;
        // If loading the library or creating the player fails, m_player stays null and the next
        // setSource tries again.
        m_entries = resolveEntries();
        // Pairs of name and value. With keep-open a file that plays out stays loaded, so its end
        // shows up as eofReached, and idle keeps the player alive while it has no file.
        QStringList options{QStringLiteral("vo"), QStringLiteral("null"), QStringLiteral("vid"), QStringLiteral("no"),
                            QStringLiteral("keep-open"), QStringLiteral("yes"), QStringLiteral("idle"),
                            QStringLiteral("yes"), QStringLiteral("config"), QStringLiteral("no"),
                            QStringLiteral("terminal"), QStringLiteral("no")};
        // Appended last, so the caller's value wins where it repeats a name from above.
        options += m_options;
        QString error;
        m_player = m_entries.create(options, &MpvAudioEngine::wakeUp, this, &error);
        if (!m_player)
            throw AudioEngineException(error);
    }

    void _setFlag(const char *name, bool value)
    {
        if (!m_player)
            return;
        QString error;
        m_entries.setFlag(m_player, name, value, &error);
    }

    void _setLoaded(bool loaded)
    {
        // Compares before and after so that playingChanged goes out on real changes only:
        // unloading a paused file emits nothing.
        const bool wasPlaying = isPlaying();
        m_loaded = loaded;
        if (isPlaying() != wasPlaying)
            Q_EMIT playingChanged(isPlaying());
    }

    void _settle(const QString &reason)
    {
        const quint64 load = m_loading;
        // Cleared before the signal, because a listener may start another load in response, and
        // clearing afterwards would wipe out that load's number.
        m_loading = 0;
        Q_EMIT loadSettled(load, reason);
    }

    void _drain()
    {
        if (!m_player)
            return;
        PlayerEvent event;
        while (m_player && m_entries.nextEvent(m_player, &event)) {
            switch (event.kind) {
            case PlayerEvent::Kind::none:
                break;
            case PlayerEvent::Kind::commandReply:
                // Only a failed reply settles the load. A successful one says that the command was
                // accepted, while readiness comes with fileLoaded; replies of superseded loads do
                // not match m_loading.
                if (event.reply != 0 && event.reply == m_loading && !event.error.isEmpty())
                    _settle(event.error);
                break;
            case PlayerEvent::Kind::fileLoaded:
                // State and signals come before the settlement, so a setSource caller that resumes
                // already finds the file loaded.
                _setLoaded(true);
                Q_EMIT processingStateChanged(AudioProcessingState::ready);
                if (m_loading != 0)
                    _settle(QString());
                break;
            case PlayerEvent::Kind::endFile:
                _setLoaded(false);
                // Replacing a file ends the old one without an error, which must not settle the
                // load that replaced it.
                if (m_loading != 0 && !event.error.isEmpty())
                    _settle(event.error);
                break;
            case PlayerEvent::Kind::pause: {
                const bool wasPlaying = isPlaying();
                m_paused = event.flag;
                if (isPlaying() != wasPlaying)
                    Q_EMIT playingChanged(isPlaying());
                break;
            }
            case PlayerEvent::Kind::position:
                // Seconds become rounded milliseconds: 1.2346 gives 1234.6, plus 0.5 is 1235.1,
                // cut to 1235.
                if (event.known)
                    Q_EMIT positionChanged(qint64(event.number * 1000.0 + 0.5));
                break;
            case PlayerEvent::Kind::duration:
                Q_EMIT durationChanged(event.known ? qint64(event.number * 1000.0 + 0.5) : 0, event.known);
                break;
            case PlayerEvent::Kind::eofReached:
                // Ignored without a file, so the first report after creation does not announce an
                // empty player as ready. With one, false means ready again, for example after
                // seeking back from the end.
                if (m_loaded) {
                    Q_EMIT processingStateChanged(event.flag ? AudioProcessingState::completed
                                                             : AudioProcessingState::ready);
                }
                break;
            }
        }
    }

    QStringList m_options;
    PlayerEntries m_entries;
    void *m_player = nullptr;
    quint64 m_lastLoad = 0;
    // The load that setSource is waiting for, or 0 when none is pending.
    quint64 m_loading = 0;
    bool m_loaded = false;
    // The pause state last reported by the player, not the one last requested.
    bool m_paused = true;
};

} // namespace

std::unique_ptr<AudioEngine> createMpvAudioEngine(QStringList options)
{
    return std::make_unique<MpvAudioEngine>(std::move(options));
}

} // namespace orvane

#include "mpv_audio_engine.moc"
