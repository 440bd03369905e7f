#pragma once

// Printing one note, as the reading pane's print shortcut and the note menu ask for it. The print
// job fills this provider with its own operation; until it does, printing does nothing.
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

inline const auto printNoteProvider = Provider<PrintNote>(QStringLiteral("printNote"), [](Ref &) -> PrintNote {
    return [](ProviderContainer &, QString, QObject *) -> QCoro::Task<void> { co_return; };
});

} // namespace orvane
