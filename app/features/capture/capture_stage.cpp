/*
 * Sorts the capture stages into processing or not, and gives each one a stable text name. The
 * functions are pure, and captureStageText builds on captureStageName, so the two forms cannot
 * drift apart.
 */
#include "features/capture/capture_stage.h"

namespace orvane {

bool stageIsProcessing(CaptureStage stage)
{
    // Every stage is listed and there is no default, so a compiler that checks enum switches can
    // point here when a stage is added. The return after the switch covers only values outside the
    // enum.
    switch (stage) {
    case CaptureStage::encoding:
    case CaptureStage::extracting:
    case CaptureStage::uploading:
    case CaptureStage::decoding:
    case CaptureStage::transcribing:
    case CaptureStage::structuring:
    case CaptureStage::summarizing:
    case CaptureStage::saving:
        return true;
    case CaptureStage::preparing:
    case CaptureStage::recording:
    case CaptureStage::done:
    case CaptureStage::error:
        return false;
    }
    return false;
}

QString captureStageName(CaptureStage stage)
{
    switch (stage) {
    case CaptureStage::preparing:
        return QStringLiteral("preparing");
    case CaptureStage::recording:
        return QStringLiteral("recording");
    case CaptureStage::encoding:
        return QStringLiteral("encoding");
    case CaptureStage::extracting:
        return QStringLiteral("extracting");
    case CaptureStage::uploading:
        return QStringLiteral("uploading");
    case CaptureStage::decoding:
        return QStringLiteral("decoding");
    case CaptureStage::transcribing:
        return QStringLiteral("transcribing");
    case CaptureStage::structuring:
        return QStringLiteral("structuring");
    case CaptureStage::summarizing:
        return QStringLiteral("summarizing");
    case CaptureStage::saving:
        return QStringLiteral("saving");
    case CaptureStage::done:
        return QStringLiteral("done");
    case CaptureStage::error:
        return QStringLiteral("error");
    }
    // Reached only by a value that is no declared stage; captureStageText then yields just the
    // "CaptureStage." prefix.
    return {};
}

QString captureStageText(CaptureStage stage)
{
    return QStringLiteral("CaptureStage.") + captureStageName(stage);
}

} // namespace orvane
