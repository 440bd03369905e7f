#pragma once

// What one level of a notebook lists: its sub-folders, each with the number of notes anywhere
// below it, then its own notes; or every note on the all-notes screen, which has no folders. The
// notebook screen's model builds its rows from these, in normal mode and during a reorder run.
//
//   const NotebookLevel level{.notebookId = id, .folderId = folderId};
//   const QList<NotebookRow> rows = notebookRows(level, notes, folders);   // empty: the hint
//
// The notes are the notebook's visible ones (trashed notes and those of trashed folders are not
// among them) and the folders its live ones, both in the order the providers give.

#include "core/app/manual_edit_controller.h"
#include "core/data/notes/folder.h"
#include "core/data/notes/note.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// One level of a notebook: its top level (no folder) or one folder; "all" for every note.
struct NotebookLevel {
    QString notebookId;
    std::optional<QString> folderId;

    /// The all-notes screen.
    bool isAll() const;
    /// Names the level a reorder run belongs to: "<notebook id>/<folder id>", "null" at the top.
    QString key() const;
    /// Whether `note` lies directly on this level (every note does at "all").
    bool holds(const Note &note) const;
};

/// One row of a level: a sub-folder with its recursive note count, or a note.
struct NotebookRow {
    enum class Kind { folder, note };

    Kind kind = Kind::note;
    Folder folder;
    qint64 noteCount = 0;
    Note note;
};

/// The notes of `folderId` and of every folder nested in it, at any depth.
qint64 folderNoteCount(const QString &folderId, const QList<Note> &notes, const QList<Folder> &folders);

/// The sub-folders of the level, in stored order; none at "all".
QList<Folder> levelFolders(const NotebookLevel &level, const QList<Folder> &folders);

/// The notes lying directly on the level, in list order.
QList<Note> levelNotes(const NotebookLevel &level, const QList<Note> &notes);

/// The rows outside a reorder run: the level's sub-folders, then its notes.
QList<NotebookRow> notebookRows(const NotebookLevel &level, const QList<Note> &notes, const QList<Folder> &folders);

/// The rows during a reorder run: the level's sub-folders, then the run's notes in the run's
/// order; an id of a note that has left the level meanwhile is skipped.
QList<NotebookRow> manualRows(const NotebookLevel &level, const QList<Note> &notes, const QList<Folder> &folders,
                              const QStringList &runIds);

/// Whether `state` is a reorder run of this level (never at "all").
bool isEditingLevel(const NotebookLevel &level, const ManualEditState &state);

/// The first order of a reorder run: the level's notes by stored position, pinned ones not first.
QStringList reorderSeed(const NotebookLevel &level, const QList<Note> &notes);

/// The ids of the level's notes in list order: the order the reading pane's arrows step through.
QStringList siblingIds(const NotebookLevel &level, const QList<Note> &notes);

} // namespace orvane
