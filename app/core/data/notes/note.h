#pragma once

// The value types through which every subsystem handles notes. Plain immutable records: only the
// note repository builds them from rows, and a change produces new values that go back through
// the repository. They define no equality of their own.

#include "core/data/notes/alt_generation.h"
#include "core/data/notes/capture_stats.h"
#include "core/data/notes/note_block.h"
#include "core/data/notes/note_style.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

/// One note as read from the store. A list read fills the identity, title, preview, style, audio
/// fields, flags, position, trash time and labels; only a full read adds the summary, blocks,
/// transcript, capture statistics and alternate generation.
struct Note {
    /// A UUID in text form.
    QString id;
    QString notebookId;
    /// None when the note sits at the notebook's root.
    std::optional<QString> folderId;
    QString title;
    /// The list preview the repository computed when the note was written.
    QString preview;
    /// The summary lines (splitSummaryLines); empty in list reads.
    QStringList summary;
    /// The body in order; empty in list reads.
    QList<NoteBlock> blocks;
    /// The style in which the body was generated.
    NoteStyle style = NoteStyle::outline;
    /// The transcript the note was structured from; none in list reads.
    std::optional<QString> rawTranscript;
    /// None in list reads and when absent or unreadable.
    std::optional<CaptureStats> captureStats;
    /// The body in the other style; none in list reads and when absent or unreadable.
    std::optional<AltGeneration> altGeneration;
    /// The kept source recording on this device.
    std::optional<QString> audioPath;
    std::optional<qint64> audioDurationMs;
    /// Id of the encrypted recording backup held by the account service.
    std::optional<QString> audioBackupId;
    std::optional<qint64> audioBackupBytes;
    /// A placeholder whose capture has not been processed yet.
    bool pending = false;
    bool pinned = false;
    /// Manual-order position; 0 when none is stored.
    double position = 0.0;
    /// Epoch milliseconds at which the note was trashed; none for a live note.
    std::optional<qint64> deletedAt;
    /// Short relative label of the creation time ("now", "3h", "Mon", "Jan 5").
    QString listTime;
    /// Creation date in local time ("Jan 5").
    QString dateLabel;

    /// The body of `blocks` in the note text dialect (writeMarkdown): what the editor shows, what
    /// generation and export start from.
    QString markdown() const;
};

/// The summary lines of a stored summary text: its lines at "\n" that are not blank after
/// trimming, each kept as written. A null text gives none.
QStringList splitSummaryLines(const std::optional<QString> &summary);

} // namespace orvane
