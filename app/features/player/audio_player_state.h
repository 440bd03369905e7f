#pragma once

// What the note player shows: the note whose recording is loaded (none when nothing is), where it
// stands and how it plays. The bars, the frame, the list insets and the capture mini bar read it.

#include <QString>

#include <chrono>
#include <optional>

namespace orvane {

struct AudioPlayerState {
    /// The note whose recording is loaded; none when nothing is.
    std::optional<QString> id;
    /// The note's title as the caller passed it; may be empty.
    QString title;
    /// Local path of the loaded recording.
    QString path;
    bool playing = false;
    std::chrono::milliseconds position{0};
    /// Zero until the engine reports it.
    std::chrono::milliseconds duration{0};
    /// The full controls instead of the mini bar.
    bool expanded = false;
    double speed = 1.0;

    bool operator==(const AudioPlayerState &) const = default;
};

} // namespace orvane
