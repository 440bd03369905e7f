#pragma once

// The reading pane's two generations of one note, by style: the body, summary and title shown
// in each style, so that switching between outline and prose swaps them without a new
// generation. Every switch first takes what the store holds now (the note's own style and its
// alternate generation), so a switch never writes back content older than the store's.
//
//   StyleCache cache;
//   if (std::optional<NoteUpdate> swap = cache.switchTo(freshNote, NoteStyle::prose))
//       co_await repository->updateNote(noteId, *swap);   // swapped in place
//   else
//       ...regenerate in prose...

#include "core/data/notes/note.h"
#include "core/data/notes/note_update.h"

#include <map>
#include <optional>

namespace orvane {

/// What one style of a note shows.
struct StyleContent {
    QList<NoteBlock> blocks;
    QStringList summary;
    QString title;
};

class StyleCache
{
public:
    /// Records `note`'s content under its style and its alternate generation under that one's
    /// style, then answers how to show `target`: the update that swaps the cached content in
    /// (the title kept, the current content becoming the alternate generation), or none when
    /// nothing is cached for `target` and it has to be generated. Also none when `target` is the
    /// note's own style.
    std::optional<NoteUpdate> switchTo(const Note &note, NoteStyle target);
    /// Whether content is cached for `style`.
    bool has(NoteStyle style) const { return m_entries.contains(style); }
    /// Forgets everything (a regeneration starts).
    void clear() { m_entries.clear(); }

private:
    std::map<NoteStyle, StyleContent> m_entries;
};

} // namespace orvane
