#pragma once

// The note menu that the reading pane's more button opens (note_menu.h). Tests may put another
// menu in its place. The menu reaches the pane's own actions (edit, regenerate, transcript)
// through the pane's model.
//
//   container.read(showNoteMenuProvider)(pane, moreButton);

#include "features/notes/note_menu.h"
#include "platform/state/provider_container.h"

#include <QQuickItem>

#include <functional>

namespace orvane {

class ReadingPaneModel;

/// Opens the note menu of `pane`'s note anchored on `anchor`.
using ShowNoteMenu = std::function<void(ReadingPaneModel &pane, QQuickItem *anchor)>;

inline const auto showNoteMenuProvider = Provider<ShowNoteMenu>(
    QStringLiteral("showNoteMenu"), [](Ref &) -> ShowNoteMenu { return &showNoteMenu; });

} // namespace orvane
