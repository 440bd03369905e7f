/*
 * Checks the capture state as a plain value: its defaults, how a changed copy is made, and what is
 * worked out from its fields. Each state starts from the defaults and goes through `copyWith`,
 * which returns a new value and leaves the source alone. The stage helpers are checked against one
 * table that covers the stages in their enum order.
 */
#include "features/capture/capture_state.h"

#include <gtest/gtest.h>

using namespace orvane;

// Preparing is the default stage and does not count as active, so a fresh state does not look like
// a capture in progress.
TEST(CaptureState, IdleStateIsPreparingWithoutNoteAndNotActive)
{
    const CaptureState idle;
    EXPECT_EQ(idle.stage, CaptureStage::preparing);
    EXPECT_EQ(idle.style, NoteStyle::outline);
    EXPECT_FALSE(idle.activeNoteId.has_value());
    EXPECT_FALSE(idle.savedNoteId.has_value());
    EXPECT_FALSE(idle.error.has_value());
    EXPECT_FALSE(idle.isActive());
    EXPECT_FALSE(idle.uploadProgress().has_value());
}

TEST(CaptureState, CopyKeepsNullableFieldsAndClearFlagsWin)
{
    const CaptureState failed = CaptureState().copyWith(
        {.stage = CaptureStage::error, .error = QStringLiteral("Processing failed."), .errorTitle = QStringLiteral("Oops"),
         .activeNoteId = QStringLiteral("n1"), .micNotice = QStringLiteral("Mic busy")});

    // A nullable field given nothing keeps its old value: a copy never clears an error.
    const CaptureState copied = failed.copyWith({.elapsed = std::chrono::seconds(3)});
    EXPECT_EQ(copied.error, QStringLiteral("Processing failed."));
    EXPECT_EQ(copied.errorTitle, QStringLiteral("Oops"));
    EXPECT_EQ(copied.elapsed, std::chrono::seconds(3));
    EXPECT_EQ(copied.stage, CaptureStage::error);

    // Each of the two fields gets a new value and a clear flag in the same call, and the flag
    // wins. Clearing is the only way shown here to empty such a field. The error has no flag set
    // and survives.
    const CaptureState cleared = failed.copyWith({.activeNoteId = QStringLiteral("n2"), .micNotice = QStringLiteral("New"),
                                                 .clearActiveNote = true, .clearMicNotice = true});
    EXPECT_FALSE(cleared.activeNoteId.has_value());
    EXPECT_FALSE(cleared.micNotice.has_value());
    EXPECT_EQ(cleared.error, failed.error);

    const CaptureState replaced = failed.copyWith({.activeNoteId = QStringLiteral("n2")});
    EXPECT_EQ(replaced.activeNoteId, QStringLiteral("n2"));
    EXPECT_EQ(replaced.micNotice, QStringLiteral("Mic busy"));
    EXPECT_EQ(failed.activeNoteId, QStringLiteral("n1")) << "the original value is never changed";
}

TEST(CaptureState, UploadProgressIsClampedAndAbsentWithoutTotal)
{
    struct Case {
        qint64 sent;
        qint64 total;
        std::optional<double> expected;
    };
    // A total of zero or less gives no progress, which also avoids dividing by zero. Otherwise it
    // is sent over total, held between 0 and 1: 150 of 100 would be 1.5 and becomes 1.0, and -5 of
    // 100 becomes 0.0.
    const Case cases[] = {{0, 0, std::nullopt}, {50, 0, std::nullopt}, {5, -1, std::nullopt},
                          {150, 100, 1.0},     {25, 100, 0.25},       {-5, 100, 0.0}};
    for (const Case &c : cases) {
        const CaptureState s = CaptureState().copyWith({.uploadedBytes = c.sent, .uploadTotalBytes = c.total});
        EXPECT_EQ(s.uploadProgress(), c.expected) << c.sent << "/" << c.total;
    }
}

TEST(CaptureState, StagesProcessingActiveAndNames)
{
    struct Case {
        CaptureStage stage;
        const char *name;
        bool processing;
    };
    const Case cases[] = {
        {CaptureStage::preparing, "preparing", false},     {CaptureStage::recording, "recording", false},
        {CaptureStage::encoding, "encoding", true},        {CaptureStage::extracting, "extracting", true},
        {CaptureStage::uploading, "uploading", true},      {CaptureStage::decoding, "decoding", true},
        {CaptureStage::transcribing, "transcribing", true}, {CaptureStage::structuring, "structuring", true},
        {CaptureStage::summarizing, "summarizing", true},  {CaptureStage::saving, "saving", true},
        {CaptureStage::done, "done", false},               {CaptureStage::error, "error", false},
    };
    int position = 0;
    for (const Case &c : cases) {
        // The rows must follow the enum's order, since this compares each stage's number with its
        // place in the table. A stage inserted in the middle needs its row at the same position.
        EXPECT_EQ(int(c.stage), position++) << c.name;
        EXPECT_EQ(stageIsProcessing(c.stage), c.processing) << c.name;
        EXPECT_EQ(captureStageName(c.stage), QString::fromLatin1(c.name));
        EXPECT_EQ(captureStageText(c.stage), QStringLiteral("CaptureStage.") + QString::fromLatin1(c.name));
        const CaptureState s = CaptureState().copyWith({.stage = c.stage});
        // Recording is active without being a processing stage, which is the one place where the
        // two notions differ.
        EXPECT_EQ(s.isActive(), c.processing || c.stage == CaptureStage::recording) << c.name;
    }
    // Pausing leaves the stage at recording, so the capture still counts as active.
    const CaptureState paused = CaptureState().copyWith({.stage = CaptureStage::recording, .paused = true});
    EXPECT_TRUE(paused.isActive());
}
