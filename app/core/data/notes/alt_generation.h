#pragma once

// The same note generated in the other style, kept so the reading pane can switch styles without
// generating again. Stored as JSON in notes.alt_generation and note_versions.alt_generation.

#include "core/data/notes/note_block.h"
#include "core/data/notes/note_style.h"
#include "platform/text/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// A body generated in the other style, with its title and summary lines.
struct AltGeneration {
    NoteStyle style = NoteStyle::outline;
    QString title;
    /// The body; blocks carry the empty id.
    QList<NoteBlock> blocks;
    QStringList summary;

    /// {"style", "title", "blocks", "summary"}, blocks as in the version-blocks JSON.
    Json toMap() const;
    /// toMap as compact JSON text.
    QString encode() const;
    /// The alternate generation stored as `text`; none for null, empty or unreadable text (a
    /// block text or summary line of the wrong kind included). Never throws.
    static std::optional<AltGeneration> decode(const std::optional<QString> &text);
};

} // namespace orvane
