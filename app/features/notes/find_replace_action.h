#pragma once

// The note menu's find and replace: reads the note fresh from the store, asks for the two texts
// with a live count over that copy, and when something matched stores the old content as a
// version and then the replaced note in one update, with a toast that says how many were
// replaced. No match, a dismissed dialog or a note gone meanwhile store nothing.
//
//   runDetached(findReplaceInNote(container, noteId, this));

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace orvane {

/// "Replaced 1 instance." / "Replaced 3 instances.".
QString replacedMessage(int count);

/// Find and replace over note `noteId`; `view` is the asking view (model): once it has gone
/// before the dialog opens, nothing happens.
QCoro::Task<void> findReplaceInNote(ProviderContainer &container, QString noteId, QObject *view);

} // namespace orvane
