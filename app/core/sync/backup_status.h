#pragma once

// What the two backup controllers publish for the account settings page ("Recordings" and
// "Images") and the note's audio section.

#include <QtGlobal>

namespace orvane {

/// The phase of a backup. The settings page relies on the order from `working` on.
enum class AudioBackupPhase {
    /// No account signed in, or the controller stopped.
    disabled,
    /// Nothing to upload, a pass ended normally, or keeping recordings is off.
    idle,
    /// A pass is uploading.
    working,
    /// The network gate refused, before a pass or after a transport failure.
    waitingForNetwork,
    /// The account's backup storage is full (429); uploads pause.
    overCap,
    /// The service refused an upload (not 413 or 429), or was unreachable although the gate allows.
    error,
};

/// The image backup's phases: the recording backup's members, in the same order and meaning.
enum class AttachmentBackupPhase {
    disabled,
    idle,
    working,
    waitingForNetwork,
    overCap,
    error,
};

/// Why a note's recording has no backup, as the note's audio section explains it.
enum class AudioBackupSkipReason {
    storageFull,
    fileTooLarge,
};

struct AudioBackupStatus {
    AudioBackupPhase phase = AudioBackupPhase::disabled;

    bool operator==(const AudioBackupStatus &) const = default;
};

struct AttachmentBackupStatus {
    AttachmentBackupPhase phase = AttachmentBackupPhase::disabled;

    bool operator==(const AttachmentBackupStatus &) const = default;
};

} // namespace orvane
