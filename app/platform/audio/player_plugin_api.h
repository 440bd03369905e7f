#pragma once

// The playback library: liborvane_player.so, beside libapp.so in the data folder. It holds the
// app's libmpv code, so that libmpv and the media stack under it are mapped when the first
// recording is played instead of when the app starts. MpvAudioEngine opens it through
// openSideLibrary; nothing else calls these entries.
//
// Both sides are built together from this tree, so the entries take Qt types. No exception
// crosses between them: each entry hands back the reason of a failure.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace orvane {

inline constexpr char kPlayerLibraryName[] = "liborvane_player.so";
inline constexpr char kPlayerCreateEntry[] = "orvane_player_create";
inline constexpr char kPlayerDestroyEntry[] = "orvane_player_destroy";
inline constexpr char kPlayerCommandEntry[] = "orvane_player_command";
inline constexpr char kPlayerSetFlagEntry[] = "orvane_player_set_flag";
inline constexpr char kPlayerSetNumberEntry[] = "orvane_player_set_number";
inline constexpr char kPlayerNextEventEntry[] = "orvane_player_next_event";

/// One report of the player, as the library hands it over.
struct PlayerEvent {
    enum class Kind {
        none,
        /// A command's answer: `reply` names it, `error` is empty on success.
        commandReply,
        fileLoaded,
        /// The file ended: `ended` is true at its end, `error` holds why it failed, if it did.
        endFile,
        pause,
        position,
        duration,
        eofReached,
    };
    Kind kind = Kind::none;
    std::uint64_t reply = 0;
    QString error;
    /// pause, eofReached: the flag; position, duration: seconds. `known` false when the player
    /// has no value (a duration not yet known).
    bool flag = false;
    double number = 0;
    bool known = true;
    bool ended = false;
};

} // namespace orvane

extern "C" {
/// A player with `options` (name, value pairs applied before it starts) that calls `wakeup` with
/// `context` from its own thread whenever events wait. Null on failure, with the reason in `error`.
typedef void *(*OrvanePlayerCreate)(const QStringList &options, void (*wakeup)(void *), void *context,
                                    QString *error);
/// Stops the wake-ups, then ends the player.
typedef void (*OrvanePlayerDestroy)(void *player);
/// Queues the command `args`; its answer arrives as a commandReply event carrying `reply`.
typedef bool (*OrvanePlayerCommand)(void *player, const QStringList &args, std::uint64_t reply, QString *error);
typedef bool (*OrvanePlayerSetFlag)(void *player, const char *name, bool value, QString *error);
typedef bool (*OrvanePlayerSetNumber)(void *player, const char *name, double value, QString *error);
/// The next waiting event; false when none waits.
typedef bool (*OrvanePlayerNextEvent)(void *player, orvane::PlayerEvent *event);
}
