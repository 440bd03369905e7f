#pragma once

// What the cloud-processing client hands its callers: the events of a processing stream, through
// callbacks run on the event loop in stream order, and the two small query answers.

#include "platform/text/json.h"

#include <QString>

#include <functional>
#include <optional>

namespace orvane {

/// The payload of the `done` event that ends a processing stream.
struct ProDone {
    /// The note in the other style (structuring only).
    QString altMarkdown;
    /// The other style's name; "prose" when the service named none.
    QString altStyle = QStringLiteral("prose");
    /// The monthly allowance in seconds.
    qint64 limitSeconds = 0;
    /// The service's processing statistics, when it sent an object.
    std::optional<Json> stats;
    /// The summary text.
    QString summary;
    /// The processing seconds used this month.
    qint64 usedSeconds = 0;
};

/// One fitted line of the time estimates: predicted milliseconds = interceptMs + slopePerByte ×
/// the upload's size in bytes.
struct ProEstimateLine {
    double interceptMs = 0;
    double slopePerByte = 0;
    qint64 sampleCount = 0;

    bool operator==(const ProEstimateLine &) const = default;
};

/// The service's time estimates: preparation after the upload, and transcription per mode.
struct ProEstimate {
    ProEstimateLine prep;
    ProEstimateLine speed;
    ProEstimateLine accuracy;

    bool operator==(const ProEstimate &) const = default;
};

/// The cloud processing time used this month and the monthly allowance, in seconds.
struct ProUsage {
    qint64 usedSeconds = 0;
    qint64 limitSeconds = 0;

    bool operator==(const ProUsage &) const = default;
};

/// The callbacks of a transcription stream. onStatus and onTranscriptChunk may be left empty.
struct ProTranscribeHandlers {
    /// The stream's completion; the stream ends after it.
    std::function<void(const ProDone &)> onDone;
    /// A stage of the service's work ("transcribing" marks the end of its preparation).
    std::function<void(const QString &stage)> onStatus;
    /// The final transcript.
    std::function<void(const QString &text)> onTranscript;
    /// The transcript so far after chunk `index` (from 0) of `total`.
    std::function<void(qint64 index, qint64 total, const QString &text)> onTranscriptChunk;
    /// Upload bytes handed to the connection so far, and the request's content length.
    std::function<void(qint64 sent, qint64 total)> onUploadProgress;
};

/// The callbacks of a structuring stream.
struct ProStructureHandlers {
    /// The stream's completion; the stream ends after it.
    std::function<void(const ProDone &)> onDone;
    /// The next piece of the structured Markdown.
    std::function<void(const QString &text)> onToken;
};

/// Every callback a stream may call; an empty one ignores its event.
struct ProEventHandlers {
    std::function<void(const ProDone &)> onDone;
    std::function<void(const QString &stage)> onStatus;
    std::function<void(const QString &text)> onTranscript;
    std::function<void(qint64 index, qint64 total, const QString &text)> onTranscriptChunk;
    std::function<void(const QString &text)> onToken;
    std::function<void(qint64 sent, qint64 total)> onUploadProgress;

    /// A transcription installs no token callback.
    static ProEventHandlers of(ProTranscribeHandlers handlers)
    {
        return {std::move(handlers.onDone),         std::move(handlers.onStatus),
                std::move(handlers.onTranscript),   std::move(handlers.onTranscriptChunk),
                {},                                 std::move(handlers.onUploadProgress)};
    }
    /// Structuring installs only the done and token callbacks.
    static ProEventHandlers of(ProStructureHandlers handlers)
    {
        return {std::move(handlers.onDone), {}, {}, {}, std::move(handlers.onToken), {}};
    }
};

} // namespace orvane
