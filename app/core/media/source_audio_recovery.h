#pragma once

// The salvage of recordings that never finished: at start-up (and when a screen retries one
// note) the tee of a capture that was cut short becomes a WAV recording on its placeholder note,
// which stays pending so that the user can still process it. A tee with nothing to give is
// deleted; a tee whose salvage failed stays for the next attempt.

#include <QCoroTask>
#include <QString>

namespace orvane {

class NoteRepository;

/// Salvages every tee in the pending folder, one after another. A failure on one tee leaves it
/// and goes on with the next; a missing or unreadable folder ends the pass. `repository` must
/// outlive the call. Never throws.
QCoro::Task<void> recoverPendingSourceAudio(NoteRepository &repository);

/// Salvages the tee of one note. True when a tee with data existed (whether or not its salvage
/// succeeded), false otherwise. `repository` must outlive the call. Never throws.
QCoro::Task<bool> recoverPendingSourceAudioFor(NoteRepository &repository, QString noteId);

/// Salvages one tee: when it holds data and its note is live, pending and without a recording,
/// writes the PCM as a new WAV in the audio folder and gives the note the title "Voice note",
/// that recording and its duration (the note stays pending); then deletes the tee. An empty tee
/// is deleted without reading its note. When the conversion or the note update fails, the new
/// WAV is removed, the tee stays and the error passes on.
QCoro::Task<void> _salvageTee(NoteRepository &repository, QString teePath, QString noteId);

} // namespace orvane
