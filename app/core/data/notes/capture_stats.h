#pragma once

// The measurements of one capture, stored with the note as JSON (notes.capture_stats) and shown
// on the capture statistics sheet, which copies them as a Markdown report or as indented JSON.

#include "platform/text/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

/// The structuring figures a regeneration replaces; a field left empty keeps its value.
struct CaptureStatsChanges {
    std::optional<QString> formatModel;
    std::optional<QString> formatBackend;
    std::optional<qint64> structureMs;
    std::optional<qint64> summarizeMs;
    std::optional<qint64> outputChars;
    std::optional<qint64> peakMemoryBytes;
};

/// The measurements of one capture. A default-built value holds the defaults a stored text
/// without the field reads as. Times are milliseconds unless the name says otherwise.
struct CaptureStats {
    /// The speech-model setting's name ("base", "small", "largeTurbo"), or "cloud".
    QString asrModel = QStringLiteral("\u2014");
    /// Label of the language model that structured the note, or "cloud".
    QString formatModel = QStringLiteral("\u2014");
    /// "GPU", "CPU" or "Cloud".
    QString asrBackend = QStringLiteral("\u2014");
    /// "GPU", "CPU" or "Cloud".
    QString formatBackend = QStringLiteral("\u2014");
    /// Target segment length of the capture settings, seconds.
    qint64 segmentTargetSeconds = 0;
    /// Captured audio, seconds (PCM bytes / 32000).
    double audioSeconds = 0.0;
    qint64 segmentCount = 0;
    /// Sum of the per-segment transcription times.
    qint64 transcriptionMs = 0;
    /// Transcription time of each segment in order.
    QList<qint64> chunkMs;
    /// Transcription of the remaining segments after the recording stopped.
    qint64 tailDrainMs = 0;
    qint64 structureMs = 0;
    qint64 summarizeMs = 0;
    qint64 transcriptChars = 0;
    qint64 outputChars = 0;
    /// Bytes uploaded for cloud processing; 0 on the device.
    qint64 uploadBytes = 0;
    qint64 uploadMs = 0;
    /// From the stop of the recording until transcription (or the upload) began.
    qint64 prepMs = 0;
    /// From the stop of the recording until the statistics were taken.
    qint64 totalMs = 0;
    /// Battery percentage points used; none when unknown.
    std::optional<qint64> batteryConsumedPct;
    /// Highest battery temperature seen, °C.
    std::optional<double> maxBatteryTempC;
    std::optional<QString> deviceModel;
    /// The operating-system version (the JSON key keeps this name whatever the system).
    std::optional<QString> androidVersion;
    /// Peak memory use during processing, bytes; none when not measured.
    std::optional<qint64> peakMemoryBytes;

    /// All 23 fields in their fixed key order, a field without a value as null.
    Json toMap() const;
    /// toMap as compact JSON text.
    QString encode() const;
    /// toMap laid out one member per line, indented by two spaces per level.
    QString toJsonString() const;
    /// The statistics stored as `text`; none for null, empty or unreadable text, or when any
    /// value is of the wrong kind. Integers are truncated towards zero. Never throws.
    static std::optional<CaptureStats> decode(const std::optional<QString> &text);

    /// The statistics of a cloud-processed capture from the account service's statistics map and
    /// the client's own timings; none for a null map. Throws PayloadTypeException when a value
    /// in the map is of the wrong kind.
    static std::optional<CaptureStats> fromCloud(const Json &map, qint64 prepMs, qint64 totalMs, qint64 uploadBytes,
                                                 qint64 uploadMs);

    /// A copy with the given figures replaced.
    CaptureStats copyWith(const CaptureStatsChanges &changes) const;

    /// True when transcription or structuring ran in the cloud.
    bool isCloud() const;
    /// "Whisper base" / "Whisper small" for those two models, the model name otherwise.
    QString asrModelLabel() const;
    /// The Markdown report the statistics sheet copies.
    QString toMarkdown() const;

    /// A byte count for people: "1023 B", "2 KB", "1.0 MB".
    static QString formatBytes(qint64 bytes);
};

} // namespace orvane
