#include "features/capture/capture_controller.h"

namespace orvane {

// Regeneration is not built yet. Until it is, a request ends at once in `error`, so that a screen
// that asked for one shows why nothing happens instead of waiting forever.

QCoro::Task<void> CaptureController::regenerate(QString noteId, bool recordHistory, NoteStyle style, bool summaryOnly)
{
    Q_UNUSED(noteId);
    Q_UNUSED(recordHistory);
    Q_UNUSED(style);
    Q_UNUSED(summaryOnly);
    if (mounted() && !isRecording() && !isProcessing())
        setState(CaptureState().copyWith(
            {.stage = CaptureStage::error, .error = QStringLiteral("Regenerating notes is not available yet.")}));
    co_return;
}

} // namespace orvane
