#pragma once

// Printing one note, as the reading pane's print shortcut and the note menu ask for it: the note
// is gathered into a printable page and handed to the host's print window (runPrintJob). One
// print runs at a time; a request meanwhile is dropped without a word. What the user needs to
// know ends in a toast: "A print is already open.", "Couldn't prepare this note for printing.".
//
//   const PrintNote print = container.read(printNoteProvider);
//   runDetached(print(container, noteId, this));

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace orvane {

/// Prints note `noteId`; `view` is the asking view (or view model): once it is gone, the job asks
/// no further questions.
using PrintNote = std::function<QCoro::Task<void>(ProviderContainer &container, QString noteId, QObject *view)>;

/// Prints note `noteId` through the host's print window. Returns at once while another print
/// runs. A note that is gone or has no blocks prints nothing. Failures to read the note or its
/// attachments, or to find the temporary folder, pass on to the caller without a toast.
QCoro::Task<void> printNote(ProviderContainer &container, QString noteId, QObject *view);

/// Whether a print is under way (from the request to its toast).
bool printInProgress();

inline const auto printNoteProvider =
    Provider<PrintNote>(QStringLiteral("printNote"), [](Ref &) -> PrintNote { return &printNote; });

} // namespace orvane
