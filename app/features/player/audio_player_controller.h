#pragma once

// The note player: plays the source recording of one note at a time through the app's single audio
// engine, made on the first playNote so that nothing of the media stack loads before a recording
// is played. The bottom player bars draw its state; the reading pane's audio section starts it;
// the capture closes it when a recording or an import begins.
//
//   auto &player = container.notifier(audioPlayerControllerProvider);
//   const bool played = co_await player.playNote(note.id, note.title, path);   // false: toast
//   player.cycleSpeed();
//   player.close();

#include "features/player/audio_player_state.h"
#include "platform/audio/audio_engine_provider.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>

#include <memory>
#include <vector>

namespace orvane {

class AudioPlayerController : public Notifier<AudioPlayerState>
{
public:
    ~AudioPlayerController() override;

    /// Nothing loaded; the engine is not made yet.
    AudioPlayerState build(Ref &ref) override;

    /// Loads and plays the recording at `path` of the note `noteId`, or resumes it when it is the
    /// one loaded. False when the file cannot be played: the failure is logged and the player
    /// closed. A failure that another load overtook, or an interrupted load, counts as played.
    QCoro::Task<bool> playNote(QString noteId, QString title, QString path);
    /// Pauses while playing; otherwise plays, from the start when the position is at the end.
    void togglePlay();
    /// Moves to `target`, held within 0 and (once known) the duration.
    void seek(std::chrono::milliseconds target);
    void seekBy(std::chrono::milliseconds delta);
    /// The next rate of 1, 1.25, 1.5, 2, 0.75; a rate outside that cycle is followed by 1.
    void cycleSpeed();
    void setExpanded(bool expanded);
    /// Unloads: nothing loaded, not expanded, rate 1. Never fails.
    void close();

private:
    AudioEngine &_engine();
    void _disposeEngine();
    void _onProcessingState(AudioProcessingState next);

    std::unique_ptr<AudioEngine> m_engine;
    std::vector<QMetaObject::Connection> m_subscriptions;
    AudioProcessingState m_processing = AudioProcessingState::idle;
};

/// The note player, for the whole run.
inline const auto audioPlayerControllerProvider =
    NotifierProvider<AudioPlayerController>(QStringLiteral("audioPlayerController"));

/// The rate after `speed` in the player's cycle.
double nextPlayerSpeed(double speed);

} // namespace orvane
