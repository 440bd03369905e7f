#pragma once

#include <QString>

namespace orvane {

/// The step a capture is in. The order is fixed: the mini bar compares the processing stages
/// (encoding to saving) by position.
enum class CaptureStage {
    preparing,
    recording,
    encoding,
    extracting,
    uploading,
    decoding,
    transcribing,
    structuring,
    summarizing,
    saving,
    done,
    error,
};

/// True for the eight stages between the end of recording and the stored note: encoding,
/// extracting, uploading, decoding, transcribing, structuring, summarizing and saving.
bool stageIsProcessing(CaptureStage stage);

/// The stage's identifier, e.g. "transcribing" (what the failure log line carries).
QString captureStageName(CaptureStage stage);

/// The stage's text form: "CaptureStage." followed by its identifier.
QString captureStageText(CaptureStage stage);

} // namespace orvane
