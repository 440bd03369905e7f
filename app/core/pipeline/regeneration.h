#pragma once

// Which text a regeneration starts from. A prose body keeps everything that was said, so it is a
// better source for an outline than the raw transcript; an outline is never the source of prose.

#include "core/data/notes/note_style.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// What generationSource reads of a note: its style and the texts of its blocks, and those of
/// its alternate generation when it has one. The note model fills it (note.style, the blocks'
/// texts, note.altGeneration's style and blocks' texts).
struct RegenerationNote {
    NoteStyle style = NoteStyle::outline;
    QStringList blockTexts;
    /// The style of the alternate generation; none when the note has none.
    std::optional<NoteStyle> altStyle;
    QStringList altBlockTexts;
};

/// The text to regenerate `note` from in `targetStyle`: the raw transcript for prose; for an
/// outline, the note's own prose body, else its alternate prose body, else the raw transcript.
QString generationSource(const RegenerationNote &note, NoteStyle targetStyle, const QString &rawTranscript);

/// The block texts that are not blank, in order, joined by a blank line.
QString _blocksText(const QStringList &blockTexts);

} // namespace orvane
