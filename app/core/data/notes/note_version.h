#pragma once

#include "core/data/notes/alt_generation.h"
#include "core/data/notes/note_block.h"
#include "core/data/notes/note_style.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// A stored earlier state of a note.
struct NoteVersion {
    QString id;
    /// Epoch milliseconds at which the version was taken.
    qint64 createdAt = 0;
    QString title;
    NoteStyle style = NoteStyle::outline;
    /// The summary lines, split and filtered as splitSummaryLines does.
    QStringList summary;
    /// The body then; the blocks carry the empty id.
    QList<NoteBlock> blocks;
    std::optional<AltGeneration> altGeneration;
    std::optional<QString> rawTranscript;

    /// The version-blocks JSON: an array of {"type", "text", "indent"} objects, compact. The same
    /// blocks always give the same text, so a stored text can be compared with a fresh one.
    static QString encodeBlocks(const QList<NoteBlock> &blocks);
    /// The blocks of a version-blocks JSON text, with empty ids; the empty list for null, empty or
    /// unreadable text (never a part of the list). Never throws.
    static QList<NoteBlock> decodeBlocks(const std::optional<QString> &text);
};

} // namespace orvane
