#pragma once

// A capture controller that runs nothing: it starts in the state a test gives, records every
// call the screens make as a line of text, and answers the questions about the capture as the
// test sets them. Put it in place of the real one through captureControllerProvider.
//
//   auto capture = std::make_shared<FakeCaptureController>(recordingState());
//   ProviderContainer container({captureControllerProvider.overrideWith([=] { return capture; })});
//   ...
//   EXPECT_EQ(capture->calls, QStringList{u"begin folder=f1 notebook=n1"_s});

#include "features/capture/capture_controller.h"

#include <QStringList>

#include <memory>

namespace orvane::test {

class FakeCaptureController final : public CaptureController
{
public:
    explicit FakeCaptureController(CaptureState initial = {}, std::shared_ptr<CaptureLevels> levels = {});

    CaptureState build(Ref &ref) override;

    bool isRecording() const override;
    bool isProcessing() const override;
    void markBackgrounded() override;
    void clearBackgrounded() override;
    bool ownsNote() const override { return createdNote; }
    bool usesCloud() const override { return cloud; }
    bool retranscribing() const override { return retranscribingNote; }
    CaptureLevelsRef levels() const override { return CaptureLevelsRef(m_fakeLevels); }

    QCoro::Task<void> begin(std::optional<QString> folderId, std::optional<QString> notebookId) override;
    QCoro::Task<void> importAudio(QString path, std::optional<QString> noteId, std::optional<QString> notebookId,
                                  std::optional<QString> folderId, bool forceLocal, bool isVideo) override;
    QCoro::Task<void> regenerate(QString noteId, bool recordHistory, NoteStyle style, bool summaryOnly) override;
    QCoro::Task<void> retryLocally() override;
    QCoro::Task<void> retryImportOnDevice() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> resume() override;
    QCoro::Task<void> stop() override;
    CaptureState setStyle(NoteStyle style) override;
    QCoro::Task<void> cancel() override;
    QCoro::Task<void> deferProcessing() override;
    /// Records the call and returns to the idle state.
    QCoro::Task<void> discard() override;

    /// Every call, oldest first ("begin folder=- notebook=n1", "discard", "markBackgrounded" …).
    QStringList calls;
    bool cloud = false;
    bool createdNote = true;
    bool retranscribingNote = false;

private:
    CaptureState m_initial;
    std::shared_ptr<CaptureLevels> m_fakeLevels;
};

} // namespace orvane::test
