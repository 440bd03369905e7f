/*
 * Exports a note as Markdown: title heading, blank line, then its body.
 */
#include "core/data/notes/note_repository.h"

using namespace Qt::StringLiterals;

namespace orvane {

QString NoteRepository::exportMarkdown(const Note &note)
{
    return u"# "_s + note.title + u"\n\n"_s + note.markdown();
}

} // namespace orvane
