#pragma once

// The actions on a whole notebook that the notebook menus of the library and of the notebook
// screen share: rename it, duplicate it, move it to the Trash. Each reads the repository from
// the container, and after its change refreshes the note data of that container.
//
//   runDetached(renameNotebook(container, notebook));
//   auto deleting = deleteNotebook(container, notebook, this);
//   if (co_await deleting) router->go(u"/"_s);                 // from the notebook's own screen
//
// A failing store call ends the action with its exception: nothing is refreshed and no toast
// shows, so the caller reports it.

#include "core/data/notes/notebook.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace orvane {

/// Asks for a new name ("Rename notebook") and stores it, unless cancelled or unchanged.
QCoro::Task<void> renameNotebook(ProviderContainer &container, Notebook notebook);

/// Copies the notebook with its folders and notes as "<name> (duplicate)"; with `showSuccess`
/// the toast "Duplicated “<name>”" confirms it.
QCoro::Task<void> duplicateNotebook(ProviderContainer &container, Notebook notebook, bool showSuccess = false);

/// The text of the confirmation before a notebook holding `noteCount` visible notes is trashed.
QString trashNotebookMessage(qint64 noteCount);

/// Moves the notebook to the Trash after a confirmation, with "Undo" on the toast. The only
/// notebook is never trashed (a toast says so). True when it was trashed; false when refused,
/// not confirmed, or `view` (the asking view, if any) was gone before the question.
QCoro::Task<bool> deleteNotebook(ProviderContainer &container, Notebook notebook, QObject *view = nullptr);

} // namespace orvane
