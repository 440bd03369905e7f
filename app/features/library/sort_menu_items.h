#pragma once

// The entries of the sort sheet and of the manual order run's preset menu, the same on the library
// (notebooks) and on the notebook screen (notes).

#include "core/app/sort_controllers.h"
#include "core/widgets/prompts.h"

#include <QList>

#include <functional>

namespace orvane {

/// "Date created", "Last modified" and "Title" (the current one marked with its direction), then
/// "Manual order". While `startsRun`, the last entry carries a pen and starts the ordering run
/// (`beginRun`); otherwise it only switches the list to the stored positions through `select`.
QList<SheetMenuItem> sortMenuItems(const SortState &sort, bool startsRun, std::function<void(NoteSort)> select,
                                   std::function<void()> beginRun);

/// The run's presets: newest created, newest modified, title A–Z, each handed to `apply`.
QList<SheetMenuItem> sortPresetItems(std::function<void(NoteSort sort, bool ascending)> apply);

} // namespace orvane
