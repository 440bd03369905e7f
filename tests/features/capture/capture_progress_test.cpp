/*
 * Checks the texts and bar fractions shown while a capture is processed. The first tests call
 * plain formatting functions with numbers and need no clock. The estimate tests move a test clock
 * by hand, and the model derives its caption, its fraction and its sweep position from the time
 * elapsed since the current bar began. Setting a different estimate for the current phase, or
 * changing the phase, begins a new bar.
 */
#include "features/capture/capture_progress_text.h"
#include "features/capture/duration_text.h"
#include "features/capture/transcribe_estimate_model.h"
#include "support/ui/test_clock.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

TEST(CaptureProgressText, DurationsBelowAndAboveAnHour)
{
    // Parts of a second are dropped, so 59,999 ms is still 00:59. Hours appear from 3,600,000 ms
    // on without a leading zero, and a negative duration shows as zero.
    const std::pair<qint64, QString> cases[] = {
        {0, u"00:00"_s},         {59'999, u"00:59"_s}, {249'000, u"04:09"_s}, {3'599'000, u"59:59"_s},
        {3'600'000, u"1:00:00"_s}, {3'725'000, u"1:02:05"_s}, {36'000'000, u"10:00:00"_s}, {-5'000, u"00:00"_s},
    };
    for (const auto &[ms, text] : cases)
        EXPECT_EQ(formatDuration(std::chrono::milliseconds(ms)), text) << ms;
}

TEST(CaptureProgressText, UploadBeforeAndAfterItsSizeIsKnown)
{
    const CaptureProgressText text;
    EXPECT_EQ(text.uploadHeading(0, 0), u"Uploading audio…"_s);
    EXPECT_EQ(text.uploadSubline(0, 0), u"Preparing upload…"_s);
    EXPECT_EQ(text.uploadFraction(0, 0), 0.0) << "an empty bar";

    // The share is 0.3077, shown rounded as 31%. Sizes count 1,048,576 bytes to the MB: 3,355,443
    // bytes are 3.2 MB and 10,905,190 are 10.4 MB.
    EXPECT_EQ(text.uploadHeading(3355443, 10905190), u"Uploading audio · 31%"_s);
    EXPECT_EQ(text.uploadSubline(3355443, 10905190), u"3.2 MB of 10.4 MB"_s);
    EXPECT_NEAR(text.uploadFraction(3355443, 10905190), 0.3077, 1e-4);
    EXPECT_EQ(text.uploadHeading(500, 400), u"Uploading audio · 100%"_s) << "a fraction never passes 1";
    EXPECT_EQ(text.uploadFraction(500, 400), 1.0);
}

TEST(CaptureProgressText, EncodingShowsItsShareOnceStartedAndTheRecordedTime)
{
    const CaptureProgressText text;
    EXPECT_EQ(text.encodeHeading(0), u"Saving recording…"_s);
    EXPECT_EQ(text.encodeHeading(0.64), u"Saving recording · 64%"_s);
    EXPECT_EQ(text.encodeFraction(0), 0.0);
    // 249,400 ms are 249 whole seconds, hence 4 minutes and 9 seconds. Saving for later replaces
    // the recorded time altogether.
    EXPECT_EQ(text.encodeSubline(false, 249'400), u"04:09 recorded"_s);
    EXPECT_EQ(text.encodeSubline(true, 249'400), u"Saving for later"_s);
}

TEST(CaptureProgressText, SegmentCountNeverExceedsTheTotal)
{
    const CaptureProgressText text;
    EXPECT_EQ(text.segmentCaption(3, 8), u"Completed 3 of 8 segments…"_s);
    EXPECT_EQ(text.segmentFraction(0, 5), 0.0) << "0 of 5: an empty bar";
    // The completed count is held between 0 and the total, so 9 of 5 reads as 5 and -2 as 0.
    EXPECT_EQ(text.segmentCaption(9, 5), u"Completed 5 of 5 segments…"_s);
    EXPECT_EQ(text.segmentFraction(9, 5), 1.0);
    EXPECT_EQ(text.segmentCaption(-2, 5), u"Completed 0 of 5 segments…"_s);
    EXPECT_EQ(text.segmentFraction(0, 0), 0.0) << "no total: no division by zero";
}

TEST(CaptureProgressEstimate, CountsDownAgainstTheEstimateAndStopsAt98Percent)
{
    // Declared before the model, so the controlled time is in place when the model is created and
    // outlives it.
    TestClock clock;
    TranscribeEstimateModel estimate;
    estimate.setTranscribeEstimateMs(60000);
    EXPECT_EQ(estimate.heading(), u"Transcribing raw audio…"_s);
    EXPECT_FALSE(estimate.indeterminate());
    EXPECT_EQ(estimate.caption(), u"~60s remaining"_s);

    clock.advance(48000ms);
    // 48 s of 60 leave 12 s, and 48 / 60 is the fraction 0.8.
    EXPECT_EQ(estimate.caption(), u"~12s remaining"_s);
    EXPECT_DOUBLE_EQ(estimate.fraction(), 0.8);
    clock.advance(11500ms);
    // Half a second is left and is rounded up, so the caption does not reach 0 s before the
    // estimate has run out.
    EXPECT_EQ(estimate.caption(), u"~1s remaining"_s) << "59.5 s of 60";
    clock.advance(500ms);
    EXPECT_EQ(estimate.caption(), u"Almost done…"_s);
    EXPECT_DOUBLE_EQ(estimate.fraction(), 0.98) << "the bar stops short of full";
    clock.advance(30000ms);
    EXPECT_EQ(estimate.caption(), u"Almost done…"_s);
    EXPECT_DOUBLE_EQ(estimate.fraction(), 0.98);
}

TEST(CaptureProgressEstimate, WithoutAnEstimateTheBarSweepsEvery1400Ms)
{
    TestClock clock;
    TranscribeEstimateModel estimate;
    estimate.setPreparing(true);
    EXPECT_EQ(estimate.heading(), u"Preparing audio…"_s);
    EXPECT_TRUE(estimate.indeterminate());
    EXPECT_EQ(estimate.caption(), u"This can take a moment…"_s);
    EXPECT_DOUBLE_EQ(estimate.sweepStart(), -0.32) << "it enters from just outside the left end";
    clock.advance(700ms);
    // The start runs from -0.32 over a distance of 1.32 in 1400 ms. Half way through, at 700 ms,
    // it is at 0.5 * 1.32 - 0.32 = 0.34.
    EXPECT_DOUBLE_EQ(estimate.sweepStart(), 0.34);
    clock.advance(699ms);
    EXPECT_NEAR(estimate.sweepStart() * 240, (1399.0 / 1400 * 1.32 - 0.32) * 240, 1e-9);
    clock.advance(1ms);
    // At exactly 1400 ms the sweep has wrapped round to its starting point.
    EXPECT_DOUBLE_EQ(estimate.sweepStart(), -0.32);
    EXPECT_DOUBLE_EQ(TranscribeEstimateModel::sweepStartAt(1399) + 0.32, 1399.0 / 1400 * 1.32)
        << "it leaves just past the right end";
}

TEST(CaptureProgressEstimate, ANewEstimateOrPhaseStartsANewBarAtZero)
{
    TestClock clock;
    TranscribeEstimateModel estimate;
    estimate.setPreparing(true);
    estimate.setPrepEstimateMs(10000);
    // Both estimates are set, but while preparing only the preparation estimate drives the bar:
    // 4000 of 10000 ms is 0.4.
    estimate.setTranscribeEstimateMs(50000);
    clock.advance(4000ms);
    EXPECT_EQ(estimate.barKey(), u"prep-10000"_s);
    EXPECT_DOUBLE_EQ(estimate.fraction(), 0.4);

    estimate.setTranscribeEstimateMs(40000); // the other phase's estimate: the bar runs on
    EXPECT_DOUBLE_EQ(estimate.fraction(), 0.4);

    estimate.setPreparing(false);
    EXPECT_EQ(estimate.barKey(), u"est-40000"_s);
    // The 4 s spent preparing do not count towards transcribing. Another 4 s against 40000 ms
    // therefore give 0.1 and not 0.2.
    EXPECT_EQ(estimate.elapsedMs(), 0);
    clock.advance(4000ms);
    EXPECT_DOUBLE_EQ(estimate.fraction(), 0.1);

    estimate.setTranscribeEstimateMs(20000);
    EXPECT_EQ(estimate.elapsedMs(), 0) << "a revised estimate starts over";
}
