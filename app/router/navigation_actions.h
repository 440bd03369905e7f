#pragma once

// Opening a note, a capture or a settings screen in whichever layout applies. In the two-pane
// layout they change the pane state so that the reading host shows what was asked for; in the
// one-pane layout they push the matching route. Opening a note or a settings screen replaces what
// the right pane held, so both first ask before unsaved changes of the in-pane editor are lost.
//
//   runDetached(openNote(container, noteId, idsInListOrder, this));   // a list's view model
//   openCapture(container, NewNoteTarget{.regenerateNoteId = id, .style = NoteStyle::prose});
//   runDetached(openSettingsPane(container, SettingsPane::trash, /*push=*/true, this));
//
// `view` is the view (or view model) that asks; when it is gone by the time the question is
// answered, nothing changes.

#include "features/shell/new_note_target.h"
#include "router/pane_state.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

namespace orvane {

/// The route that shows `pane` as a full-window page in the one-pane layout.
QString settingsPaneRoute(SettingsPane pane);

/// Asks "Discard changes?" when the in-pane editor (of a note in edit mode or of a new note) has
/// unsaved changes. True when the action may go on: nothing unsaved, or the user chose "Discard".
QCoro::Task<bool> confirmDiscardPaneChanges(ProviderContainer &container);

/// Shows note `noteId`, remembering `order` (the ids of the caller's list, in its order) for
/// stepping to the neighbouring notes. Returns when the note shows or the user kept the unsaved
/// changes.
QCoro::Task<void> openNote(ProviderContainer &container, QString noteId, QStringList order, QObject *view = nullptr);

/// Opens a capture into `target`: in the reading pane (a new note being written there is set
/// aside, its draft kept) or on "/capture".
void openCapture(ProviderContainer &container, NewNoteTarget target);

/// Shows the settings screen `pane`: as the only pane of the settings stack, or with `push` on
/// top of the current one (no question asked then), or on its route in the one-pane layout.
QCoro::Task<void> openSettingsPane(ProviderContainer &container, SettingsPane pane, bool push = false,
                                   QObject *view = nullptr);

} // namespace orvane
