#pragma once

// Cuts a long text into pieces that each fit one language-model request: at sentence ends and
// line breaks where it can, between words where a sentence is too long, and through a word only
// when the word alone is longer than the budget. Lengths are UTF-16 code units.

#include <QString>
#include <QStringList>

namespace orvane {

/// The chunks of `text` (trimmed), each at most `budget` characters: none for an empty text, the
/// text itself when it fits. Sentences are packed into a chunk, joined by one space, while they fit.
QStringList chunkText(const QString &text, int budget);

/// The pieces of an over-long sentence: its words packed while they fit, joined by one space; a
/// word longer than `budget` cut into slices of `budget` characters (the last one shorter).
QStringList _splitByWords(const QString &text, int budget);

} // namespace orvane
