#pragma once

// What it takes to create a note, and the seam through which the note text import reaches the
// repository's note creation.

#include "core/data/attachments/staged_attachment.h"
#include "core/data/notes/capture_stats.h"
#include "core/data/notes/note_block.h"
#include "core/data/notes/note_style.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// The fields of a note to create. The blocks' own ids are ignored: stored blocks get fresh ones.
struct NewNote {
    QList<NoteBlock> blocks;
    QString notebookId;
    /// None for the notebook's top level.
    std::optional<QString> folderId;
    QString title;
    NoteStyle style = NoteStyle::outline;
    /// Summary lines.
    QStringList summary;
    std::optional<QString> rawTranscript;
    std::optional<CaptureStats> captureStats;
    /// A placeholder whose capture is still to be processed.
    bool pending = false;
    /// Manual-order position; none for the next free note position.
    std::optional<double> position;
    /// Attachment files the new note takes over.
    QList<StagedAttachment> attachments;
};

/// Stores new notes (the note repository).
class NoteCreator
{
public:
    virtual ~NoteCreator() = default;
    /// Stores `note` and returns its new id; store and file errors reach the caller.
    virtual QCoro::Task<QString> createNote(NewNote note) = 0;
};

} // namespace orvane
