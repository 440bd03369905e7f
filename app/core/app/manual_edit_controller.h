#pragma once

// A manual reordering in progress: the ids of one list in the order the user is dragging them
// into. Nothing is stored until the notes interface confirms the edit and writes the order.

#include "platform/state/provider_container.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// One manual edit, or none (inactive, no ids, no scope).
struct ManualEditState {
    bool active = false;
    /// The list's ids in their current order.
    QStringList ids;
    /// Which list the edit belongs to, as the caller marked it.
    std::optional<QString> scope;

    bool operator==(const ManualEditState &) const = default;
};

class ManualEditController : public Notifier<ManualEditState>
{
public:
    /// Idle.
    ManualEditState build(Ref &ref) override;
    /// Starts an edit of `ids`, marked with `scope`.
    void begin(const QStringList &ids, const std::optional<QString> &scope = std::nullopt);
    /// Moves the id at `oldIndex` to `newIndex`, counted in the list without it. Does nothing
    /// while no edit is active or when an index is outside the list.
    void reorder(int oldIndex, int newIndex);
    /// Replaces the order of the active edit; does nothing while none is active.
    void reseed(const QStringList &ids);
    /// Back to idle.
    void end();
};

/// The manual edit of the notebook list.
inline const auto notebookManualEditProvider =
    NotifierProvider<ManualEditController>(QStringLiteral("notebookManualEdit"));
/// The manual edit of a note list.
inline const auto noteManualEditProvider = NotifierProvider<ManualEditController>(QStringLiteral("noteManualEdit"));

} // namespace orvane
