#pragma once

// Find and replace over all the text one note holds: its title, the texts of its blocks, its
// summary lines, the alternate generation (title, blocks, summary) and the raw transcript. The
// search is literal and case-sensitive, matches are counted left to right without overlapping,
// and an inserted replacement is never searched again. Capture statistics and audio fields are
// not searched.
//
//   if (countInNote(note, u"teh"_s) > 0) {
//       const NoteReplacement replaced = replaceInNote(note, u"teh"_s, u"the"_s);
//       ... snapshotNote, then updateNote with replaced.title, replaced.blocks ...
//   }

#include "core/data/notes/alt_generation.h"
#include "core/data/notes/note.h"
#include "core/data/notes/note_block.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// A note's text after a replacement; the note itself is left as it was.
struct NoteReplacement {
    /// Occurrences replaced, over every part of the note.
    int count = 0;
    QString title;
    /// Same ids, types and indents; texts replaced.
    QList<NoteBlock> blocks;
    QStringList summary;
    /// Same style, texts replaced; none when the note has none.
    std::optional<AltGeneration> altGeneration;
    /// None when the note has none.
    std::optional<QString> rawTranscript;
};

/// Replaces every occurrence of `find` by `replacement` in every text of `note`. An empty `find`
/// replaces and counts nothing.
NoteReplacement replaceInNote(const Note &note, const QString &find, const QString &replacement);

/// How many occurrences of `find` the note holds; 0 for the empty text.
int countInNote(const Note &note, const QString &find);

} // namespace orvane
