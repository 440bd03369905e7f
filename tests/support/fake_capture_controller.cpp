/*
 * Turns each command into one line of text in `calls` and does none of the work behind it.
 * Optional and boolean arguments pass through text() and flag(), so the format strings here fix
 * the exact line a test compares with. build() supplies the starting state, and of the commands
 * only setStyle() and discard() change it afterwards: a stop() is logged but leaves isRecording()
 * as it was.
 */
#include "support/fake_capture_controller.h"

namespace orvane::test {

namespace {

// A missing value prints as a dash and an empty string as nothing, so a begin with no folder and
// an empty notebook id logs "begin folder=- notebook=".
QString text(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("-");
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Null `levels` are replaced by a fresh object, so levels() has one to wrap either way.
FakeCaptureController::FakeCaptureController(CaptureState initial, std::shared_ptr<CaptureLevels> levels)
    : m_initial(std::move(initial))
    , m_fakeLevels(levels ? std::move(levels) : std::make_shared<CaptureLevels>())
{
}

CaptureState FakeCaptureController::build(Ref &)
{
    return m_initial;
}

// mounted() is tested first, so state() is not read on an unmounted controller, which answers
// false.
bool FakeCaptureController::isRecording() const
{
    return mounted() && state().stage == CaptureStage::recording;
}

bool FakeCaptureController::isProcessing() const
{
    return mounted() && stageIsProcessing(state().stage);
}

void FakeCaptureController::markBackgrounded()
{
    calls << QStringLiteral("markBackgrounded");
}

void FakeCaptureController::clearBackgrounded()
{
    calls << QStringLiteral("clearBackgrounded");
}

QCoro::Task<void> FakeCaptureController::begin(std::optional<QString> folderId, std::optional<QString> notebookId)
{
    calls << QStringLiteral("begin folder=%1 notebook=%2").arg(text(folderId), text(notebookId));
    co_return;
}

QCoro::Task<void> FakeCaptureController::importAudio(QString path, std::optional<QString> noteId,
                                                     std::optional<QString> notebookId,
                                                     std::optional<QString> folderId, bool forceLocal, bool isVideo)
{
    // The multi-argument arg() fills all six places in one pass, so a path that itself contains
    // "%2" is logged unchanged.
    calls << QStringLiteral("importAudio %1 note=%2 notebook=%3 folder=%4 forceLocal=%5 video=%6")
                 .arg(path, text(noteId), text(notebookId), text(folderId), flag(forceLocal), flag(isVideo));
    co_return;
}

QCoro::Task<void> FakeCaptureController::regenerate(QString noteId, bool recordHistory, NoteStyle style,
                                                    bool summaryOnly)
{
    calls << QStringLiteral("regenerate %1 history=%2 style=%3 summaryOnly=%4")
                 .arg(noteId, flag(recordHistory),
                      style == NoteStyle::prose ? QStringLiteral("prose") : QStringLiteral("outline"),
                      flag(summaryOnly));
    co_return;
}

QCoro::Task<void> FakeCaptureController::retryLocally()
{
    calls << QStringLiteral("retryLocally");
    co_return;
}

QCoro::Task<void> FakeCaptureController::retryImportOnDevice()
{
    calls << QStringLiteral("retryImportOnDevice");
    co_return;
}

QCoro::Task<void> FakeCaptureController::pause()
{
    calls << QStringLiteral("pause");
    co_return;
}

QCoro::Task<void> FakeCaptureController::resume()
{
    calls << QStringLiteral("resume");
    co_return;
}

QCoro::Task<void> FakeCaptureController::stop()
{
    calls << QStringLiteral("stop");
    co_return;
}

CaptureState FakeCaptureController::setStyle(NoteStyle style)
{
    calls << (style == NoteStyle::prose ? QStringLiteral("setStyle prose") : QStringLiteral("setStyle outline"));
    setState(state().copyWith({.style = style}));
    return state();
}

QCoro::Task<void> FakeCaptureController::cancel()
{
    calls << QStringLiteral("cancel");
    co_return;
}

QCoro::Task<void> FakeCaptureController::deferProcessing()
{
    calls << QStringLiteral("deferProcessing");
    co_return;
}

QCoro::Task<void> FakeCaptureController::discard()
{
    calls << QStringLiteral("discard");
    // Goes to a default state, not back to m_initial, so a test that began in mid-recording does
    // not find itself recording again.
    setState(CaptureState());
    co_return;
}

} // namespace orvane::test
