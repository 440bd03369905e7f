#pragma once

// Turns an error from starting the microphone into words the capture screen can show.

#include <QString>

#include <exception>
#include <optional>

namespace orvane {

/// A recognised microphone failure: a title and a message for the user.
struct MicStartFailure {
    QString title;
    QString message;

    bool operator==(const MicStartFailure &) const = default;
};

/// The failure `error` stands for, or none when it is not a known microphone failure (the caller
/// then shows its generic message). A platform error is judged by its message and its details.
std::optional<MicStartFailure> classifyMicStartFailure(const std::exception &error);

} // namespace orvane
