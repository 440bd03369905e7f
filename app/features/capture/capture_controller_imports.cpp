#include "features/capture/capture_controller.h"

namespace orvane {

// Imports are not built yet. Until they are, a request ends at once in `error`,
// so that a screen that asked for one shows why nothing happens instead of waiting forever.

QCoro::Task<void> CaptureController::importAudio(QString path, std::optional<QString> noteId,
                                                 std::optional<QString> notebookId, std::optional<QString> folderId,
                                                 bool forceLocal, bool isVideo)
{
    Q_UNUSED(path);
    Q_UNUSED(noteId);
    Q_UNUSED(notebookId);
    Q_UNUSED(folderId);
    Q_UNUSED(forceLocal);
    Q_UNUSED(isVideo);
    if (mounted() && !isRecording() && !isProcessing())
        setState(CaptureState().copyWith(
            {.stage = CaptureStage::error, .error = QStringLiteral("Importing audio is not available yet.")}));
    co_return;
}

QCoro::Task<void> CaptureController::retryImportOnDevice()
{
    if (mounted() && !isRecording() && !isProcessing())
        setState(CaptureState().copyWith(
            {.stage = CaptureStage::error, .error = QStringLiteral("Importing audio is not available yet.")}));
    co_return;
}

} // namespace orvane
