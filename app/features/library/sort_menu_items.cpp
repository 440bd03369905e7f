/*
 * Builds two lists of menu entries whose taps call functions handed in by the caller, so nothing
 * here holds or changes the sort state. The first list reflects the given SortState as it was at
 * the call and has to be built again after the sort changes. The second marks no entry and pairs
 * each field with a fixed direction.
 */
#include "features/library/sort_menu_items.h"

namespace orvane {

QList<SheetMenuItem> sortMenuItems(const SortState &sort, bool startsRun, std::function<void(NoteSort)> select,
                                   std::function<void()> beginRun)
{
    QList<SheetMenuItem> items;
    // Each tap closure copies select, so these three entries must be built before the last one
    // moves it away. With the sort at title, ascending, only "Title" is selected and gets
    // "arrowUp"; the others get an empty icon name.
    const auto field = [&](NoteSort field, const QString &label) {
        const bool current = sort.sort == field;
        items.append({.label = label,
                      .onTap = [select, field] { select(field); },
                      .selected = current,
                      .trailingIcon = current ? (sort.ascending ? QStringLiteral("arrowUp")
                                                                : QStringLiteral("arrowDown"))
                                              : QString()});
    };
    field(NoteSort::dateCreated, QStringLiteral("Date created"));
    field(NoteSort::dateModified, QStringLiteral("Last modified"));
    field(NoteSort::title, QStringLiteral("Title"));
    items.append({.label = QStringLiteral("Manual order"),
                  .onTap =
                      [select = std::move(select), beginRun = std::move(beginRun), startsRun] {
                          // The first choice only switches the list to the stored positions; once
                          // there, the same entry starts putting them in order.
                          if (!startsRun)
                              select(NoteSort::manual);
                          else
                              beginRun();
                      },
                  .selected = sort.sort == NoteSort::manual,
                  .trailingIcon = startsRun ? QStringLiteral("pen") : QString()});
    return items;
}

QList<SheetMenuItem> sortPresetItems(std::function<void(NoteSort sort, bool ascending)> apply)
{
    // The outer lambda only borrows apply while the list is built; the closure it returns owns a
    // copy, since it runs after this function has returned.
    const auto preset = [&apply](NoteSort sort, bool ascending) {
        return [apply, sort, ascending] { apply(sort, ascending); };
    };
    return {
        {.label = QStringLiteral("Date created"), .onTap = preset(NoteSort::dateCreated, false)},
        {.label = QStringLiteral("Last modified"), .onTap = preset(NoteSort::dateModified, false)},
        {.label = QStringLiteral("Title"), .onTap = preset(NoteSort::title, true)},
    };
}

} // namespace orvane
