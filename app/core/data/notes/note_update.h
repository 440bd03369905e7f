#pragma once

// The changes of one note update. Every field left empty keeps the stored value: an update can
// set values but never clear one (clearing has operations of its own).

#include "core/data/attachments/staged_attachment.h"
#include "core/data/notes/alt_generation.h"
#include "core/data/notes/capture_stats.h"
#include "core/data/notes/note_block.h"
#include "core/data/notes/note_style.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// What a note update changes; empty fields keep their stored values.
struct NoteUpdate {
    std::optional<QString> title;
    /// The new body; stored blocks are matched to it by index. Only a given body reconciles the
    /// note's attachments.
    std::optional<QList<NoteBlock>> blocks;
    std::optional<NoteStyle> style;
    /// Summary lines.
    std::optional<QStringList> summary;
    std::optional<AltGeneration> altGeneration;
    std::optional<QString> rawTranscript;
    std::optional<CaptureStats> captureStats;
    std::optional<QString> audioPath;
    std::optional<qint64> audioDurationMs;
    std::optional<bool> pending;
    /// Attachment files the body takes over (from canonicalizeAttachmentRefs or the editor).
    std::optional<QList<StagedAttachment>> attachments;
};

} // namespace orvane
