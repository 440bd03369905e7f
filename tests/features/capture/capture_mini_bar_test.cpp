/*
 * Tests the small bar that stands for a capture while its own screen is not shown. The states are
 * set directly on the capture notifier, so no recording or processing takes place; the bar model
 * listens to the container and turns each state into visibility, texts and a position. The label
 * function is tested apart from the model, with one row for each form of label.
 */
#include "features/capture/capture_mini_bar_model.h"
#include "features/capture/capture_providers.h"
#include "platform/audio/recorder_provider.h"
#include "router/pane_layout.h"
#include "support/fake_recorder.h"
#include "support/sync_wait.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// Each request gets a new fake recorder, so a container in these tests never opens a real
// microphone. The cast gives the pointer the base type that the factory hands out.
Override scriptedRecorders()
{
    return recorderFactoryProvider.overrideWithValue(
        RecorderFactory([] { return std::static_pointer_cast<Recorder>(std::make_shared<FakeRecorder>()); }));
}

TEST(CaptureMiniBar, StageLabelsFollowTheProgress)
{
    struct Case {
        CaptureStage stage;
        int encodePercent;
        std::optional<double> upload;
        const char *label;
    };
    // Encoding at 0 and an upload without a value show no number, only the ellipsis. A share of
    // 0.4249 reads 42%, and the done stage falls back to the general "Working…".
    const Case cases[] = {
        {CaptureStage::encoding, 0, std::nullopt, "Saving recording\u2026"},
        {CaptureStage::encoding, 37, std::nullopt, "Saving recording \u00B7 37%"},
        {CaptureStage::uploading, 0, std::nullopt, "Uploading\u2026"},
        {CaptureStage::uploading, 0, 0.4249, "Uploading \u00B7 42%"},
        {CaptureStage::extracting, 0, std::nullopt, "Extracting audio\u2026"},
        {CaptureStage::decoding, 0, std::nullopt, "Decoding audio\u2026"},
        {CaptureStage::transcribing, 0, std::nullopt, "Transcribing\u2026"},
        {CaptureStage::structuring, 0, std::nullopt, "Shaping\u2026"},
        {CaptureStage::summarizing, 0, std::nullopt, "Summarizing\u2026"},
        {CaptureStage::saving, 0, std::nullopt, "Saving\u2026"},
        {CaptureStage::done, 0, std::nullopt, "Working\u2026"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(captureProcessingLabel(c.stage, c.encodePercent, c.upload), QString::fromUtf8(c.label)) << c.label;
}

TEST(CaptureMiniBar, TheRecordingBarShowsPauseAndTheElapsedTime)
{
    // Declared before the bar, so it is destroyed after the bar that listens to it.
    ProviderContainer container({scriptedRecorders()});
    CaptureMiniBarModel bar;
    bar.start(container);
    EXPECT_FALSE(bar.visible());

    CaptureState state;
    state.stage = CaptureStage::recording;
    // One second below the hour, the longest time still written as minutes and seconds; the next
    // state, at 3600 s, adds the hour.
    state.elapsed = 3599s;
    container.notifier(captureControllerProvider).setState(state);
    // Visibility is polled because it may change after setState returns; the texts below are read
    // directly.
    EXPECT_TRUE(waitUntil([&] { return bar.visible(); }));
    EXPECT_TRUE(bar.recording());
    EXPECT_EQ(bar.recordingTitle(), QStringLiteral("Recording"));
    EXPECT_EQ(bar.elapsedText(), QStringLiteral("59:59"));

    state.paused = true;
    state.elapsed = 3600s;
    container.notifier(captureControllerProvider).setState(state);
    EXPECT_EQ(bar.recordingTitle(), QStringLiteral("Paused"));
    EXPECT_TRUE(bar.paused());
    EXPECT_EQ(bar.elapsedText(), QStringLiteral("1:00:00"));

    state.stage = CaptureStage::encoding;
    // The progress is a fraction here, while the label function takes a whole percentage: 0.374
    // becomes 37.
    state.encodeProgress = 0.374;
    container.notifier(captureControllerProvider).setState(state);
    EXPECT_FALSE(bar.recording());
    EXPECT_EQ(bar.processingLabel(), QStringLiteral("Saving recording \u00B7 37%"));

    // Back on the capture screen, the bar goes.
    container.notifier(captureScreenActiveProvider).setState(true);
    EXPECT_TRUE(waitUntil([&] { return !bar.visible(); }));
}

TEST(CaptureMiniBar, CoversTheReadingPaneInTwoPanesAndSitsAboveThePlayerBar)
{
    struct Case {
        double width;
        bool player;
        double left, bottom;
    };
    // The width alone decides the left edge and the player alone the bottom: at 1000 the bar
    // starts at 399, at 700 it takes the full width from 0, and a shown player lifts it by 64 in
    // both layouts.
    const Case cases[] = {{1000, false, 399, 0}, {1000, true, 399, 64}, {700, false, 0, 0}, {700, true, 0, 64}};
    for (const Case &c : cases) {
        ProviderContainer container({scriptedRecorders(), notePlayerBarShownProvider.overrideWithValue(c.player)});
        // Both inputs are in place before the bar starts, so the position is right from its first
        // reading.
        container.notifier(windowWidthProvider).setState(c.width);
        CaptureMiniBarModel bar;
        bar.start(container);
        EXPECT_EQ(bar.left(), c.left) << c.width;
        EXPECT_EQ(bar.bottom(), c.bottom) << c.player;
    }
}

} // namespace
