#include "features/notes/style_cache.h"

namespace orvane {

std::optional<NoteUpdate> StyleCache::switchTo(const Note &note, NoteStyle target)
{
    // The store's content replaces what was cached before it: an edit made since (on the editor
    // page over this one) must never be undone by a switch.
    m_entries[note.style] = StyleContent{note.blocks, note.summary, note.title};
    if (note.altGeneration && note.altGeneration->style != note.style) {
        const AltGeneration &alt = *note.altGeneration;
        m_entries[alt.style] = StyleContent{alt.blocks, alt.summary, alt.title};
    }
    if (target == note.style)
        return std::nullopt;
    const auto cached = m_entries.find(target);
    if (cached == m_entries.end())
        return std::nullopt;
    NoteUpdate update;
    // Switching never changes the title.
    update.title = note.title;
    update.blocks = cached->second.blocks;
    update.summary = cached->second.summary;
    update.style = target;
    update.altGeneration = AltGeneration{note.style, note.title, note.blocks, note.summary};
    return update;
}

} // namespace orvane
