// STAND-IN until cloud processing exists: the upload of an import. Its failure ends the import
// through the import's own handler, whose clean-up keeps the kept copy on the note as a pending
// "Voice note" to generate later, so nothing imported is lost. The cloud-processing work replaces
// this file with the real upload.

#include "features/capture/capture_controller.h"

namespace orvane {

QCoro::Task<void> CaptureController::_cloudProcess(std::optional<qint64>, QString, std::shared_ptr<NoteRepository>,
                                                   qint64)
{
    throw CaptureException(QStringLiteral("Cloud processing is not available yet."));
    co_return;
}

} // namespace orvane
