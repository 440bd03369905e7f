#pragma once

// The note menu of the reading pane's more button: its entries for the note as the pane shows
// it, and what each entry does. The entries that only some notes have: "Find and replace",
// "Print" and the summary entry need blocks, "Regenerate" and "View transcript" a raw
// transcript, "Capture stats" capture statistics (and a statistics view to show them), "Export
// audio" a recording or its backup, "Delete audio" a recording on record.
//
//   container.read(showNoteMenuProvider)(pane, moreButton);     // note_menu_hook.h
//   co_await runNoteMenuAction(pane, note, NoteMenuAction::trash);

#include "core/data/notes/note.h"

#include <QCoroTask>
#include <QList>
#include <QQuickItem>
#include <QString>

namespace orvane {

class ReadingPaneModel;

enum class NoteMenuAction {
    edit,
    findReplace,
    regenerate,
    summary,
    transcript,
    versions,
    captureStats,
    exportMarkdown,
    copyMarkdown,
    print,
    exportAudio,
    deleteAudio,
    settings,
    trash,
};

/// One entry of the note menu.
struct NoteMenuEntry {
    NoteMenuAction action = NoteMenuAction::edit;
    QString icon;
    QString label;
    bool destructive = false;
};

/// The menu's entries for `note`, in order; "Capture stats" only with `captureStatsShown`.
QList<NoteMenuEntry> noteMenuEntries(const Note &note, bool captureStatsShown);

/// Opens the note menu of `pane`'s note anchored on `anchor` (the provider's operation).
void showNoteMenu(ReadingPaneModel &pane, QQuickItem *anchor);

/// What the entry `action` does for `note` (the menu's copy) in `pane`, which must have started.
QCoro::Task<void> runNoteMenuAction(ReadingPaneModel &pane, Note note, NoteMenuAction action);

} // namespace orvane
