#pragma once

// The texts sent to the on-device language model: the user's prompt (from the prompt settings)
// followed by a blank line, a label line and the material.

#include "core/data/notes/note_style.h"

#include <QString>

namespace orvane {

/// The fixed prompt of a title request.
extern const QString kTitlePrompt;

/// Appended after a blank line from the second attempt on, when an answer came back too short.
extern const QString kRetryNudge;

/// The prompt of `style` (the prose prompt for prose, else the outline prompt), then
/// "\n\nTranscript:\n" and the transcript.
QString buildStructurePrompt(const QString &transcript, NoteStyle style, const QString &outlinePrompt,
                             const QString &prosePrompt);

/// The summary prompt, then "\n\nText:\n" and the text.
QString buildSummaryPrompt(const QString &text, const QString &summaryPrompt);

/// The title prompt, then "\n\nNote:\n" and the text.
QString buildTitlePrompt(const QString &text);

/// True when a line of the transcript starts with "Speaker", a space, digits and ":".
bool transcriptHasSpeakers(const QString &transcript);

} // namespace orvane
