/*
 * Keeps one reordering as a single state value: begin fills it, reorder and reseed replace its ids
 * while it is active, and end clears it.
 */
#include "core/app/manual_edit_controller.h"

namespace orvane {

ManualEditState ManualEditController::build(Ref &)
{
    return {};
}

void ManualEditController::begin(const QStringList &ids, const std::optional<QString> &scope)
{
    setState(ManualEditState{true, ids, scope});
}

void ManualEditController::reorder(int oldIndex, int newIndex)
{
    const ManualEditState &current = state();
    if (!current.active)
        return;
    // A drag that reports a stale index (the list changed under it) moves nothing.
    const qsizetype count = current.ids.size();
    if (oldIndex < 0 || oldIndex >= count || newIndex < 0 || newIndex >= count)
        return;
    ManualEditState next = current;
    // The id is taken out first, so newIndex counts in the shortened list: moving 0 to 2 in a, b,
    // c gives b, c, a.
    const QString id = next.ids.takeAt(oldIndex);
    next.ids.insert(newIndex, id);
    setState(std::move(next));
}

void ManualEditController::reseed(const QStringList &ids)
{
    const ManualEditState &current = state();
    if (!current.active)
        return;
    setState(ManualEditState{current.active, ids, current.scope});
}

void ManualEditController::end()
{
    setState({});
}

} // namespace orvane
