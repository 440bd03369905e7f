#pragma once

// Where and how a new note is made: a recording or an import into a notebook and folder, the
// re-transcription of a note's recording, or the regeneration of a note from its transcript. The
// add sheet, the reading pane and the shell make one and hand it unchanged to the capture screen,
// either on the "/capture" route or through the in-pane capture request.
//
//   NewNoteTarget target{.notebookId = notebookId, .folderId = folderId};        // record
//   NewNoteTarget regenerate{.regenerateNoteId = id, .style = NoteStyle::prose};  // regenerate

#include "core/data/notes/note_style.h"

#include <QString>

#include <optional>

namespace orvane {

struct NewNoteTarget {
    /// The notebook that receives the note; none for the default notebook.
    std::optional<QString> notebookId;
    /// The folder of that notebook; none for its top level.
    std::optional<QString> folderId;
    /// The audio or video file to import, or a note's kept recording to transcribe again.
    std::optional<QString> sourcePath;
    /// The existing note that the import fills instead of a new note.
    std::optional<QString> importNoteId;
    /// Process on this device even when cloud processing is on.
    bool forceLocal = false;
    /// The note to regenerate from its transcript.
    std::optional<QString> regenerateNoteId;
    /// The style of the regeneration.
    std::optional<NoteStyle> style;
    /// The regeneration rebuilds only the summary.
    bool summaryOnly = false;
    /// The regeneration first stores the current note as a version.
    bool recordHistory = true;
    /// The source file is a video whose audio track is extracted.
    bool isVideo = false;

    bool operator==(const NewNoteTarget &) const = default;
};

} // namespace orvane
