#pragma once

// The fixed parameters of one capture screen: what to start (a recording, an import or a
// regeneration, from the NewNoteTarget), whether only to reattach, and where it shows. The route
// and the reading pane hand them over as the screen's arguments (captureScreenArguments).

#include "features/shell/new_note_target.h"

#include <QVariantMap>

namespace orvane {

struct CaptureScreenParams {
    NewNoteTarget target;
    /// Only reattach to a running capture, never start one.
    bool reopen = false;
    /// Shown inside the reading pane rather than full window.
    bool inPane = false;

    /// The screen regenerates a note.
    bool regenerating() const { return target.regenerateNoteId.has_value(); }
    /// The screen imports a file.
    bool importing() const { return target.sourcePath.has_value(); }

    /// The parameters from the screen's arguments; an unknown style name counts as none.
    static CaptureScreenParams fromArguments(const QVariantMap &arguments);

    bool operator==(const CaptureScreenParams &) const = default;
};

} // namespace orvane
