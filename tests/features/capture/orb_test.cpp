/*
 * Checks the orb in two stages: OrbModel turns capture levels and time into an OrbFrame, and
 * orbGeometry turns such a frame and a size into radii, alphas and stroke widths. The model tests
 * run on a TestClock that must exist before the orb, and they advance it in multiples of 16 ms
 * frames where exact timing counts. A frame's mix runs from 0, resting and driven by the breath,
 * to 1, listening and driven by the levels. The painter tests need no clock, since they build
 * frames by hand and compare the numbers.
 */
#include "features/capture/orb_model.h"
#include "features/capture/orb_painter.h"
#include "support/ui/test_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// A history with `frames` frames at full level.
std::shared_ptr<CaptureLevels> loudFrames(int frames)
{
    // One loud value throughout makes levelAgo() differ only by whether the history reaches back
    // far enough, which is what the ring tests look for.
    auto levels = std::make_shared<CaptureLevels>();
    for (int i = 0; i < frames; ++i)
        levels->add(32768);
    return levels;
}

} // namespace

TEST(OrbModel, EasingIsAFrameRateFreeExponentialApproach)
{
    // The factor is 1 - exp(-ms / 90): for 100 ms that is 1 - exp(-1.11), about 0.671.
    EXPECT_NEAR(OrbModel::easeFactor(100), 0.671, 5e-4);
    EXPECT_NEAR(OrbModel::easeFactor(90), 1 - std::exp(-1.0), 1e-12) << "90 ms is one time constant";
    // Two 8 ms steps move as far as one 16 ms step.
    const double two = 1 - (1 - OrbModel::easeFactor(8)) * (1 - OrbModel::easeFactor(8));
    // What remains after each step multiplies, so the path does not depend on how time is cut into
    // frames. A fixed share per frame would fail this.
    EXPECT_NEAR(two, OrbModel::easeFactor(16), 1e-12);
}

TEST(OrbModel, RingTargetsWaitFor8And15And22Frames)
{
    // The rings echo the levels of 220, 440 and 660 ms before the newest frame, 32 ms apart.
    const int needed[] = {8, 15, 22};
    for (int ring = 0; ring < 3; ++ring) {
        const int delay = OrbModel::kRingDelayMs * (ring + 1);
        EXPECT_EQ(loudFrames(needed[ring] - 1)->levelAgo(delay), 0.0) << "ring " << ring + 1;
        EXPECT_GT(loudFrames(needed[ring])->levelAgo(delay), 0.0) << "ring " << ring + 1;
    }

    TestClock clock;
    OrbModel orb(true);
    const auto levels = loudFrames(15);
    orb.setLevels(CaptureLevelsRef(levels));
    // 2000 ms is over 22 time constants, so what is left of the approach is far below the 1e-6
    // tolerance.
    clock.advance(2000ms);
    EXPECT_NEAR(orb.frame().level, levels->levelAgo(0), 1e-6);
    EXPECT_NEAR(orb.frame().rings[0], levels->levelAgo(220), 1e-6);
    EXPECT_NEAR(orb.frame().rings[1], levels->levelAgo(440), 1e-6);
    EXPECT_GT(orb.frame().rings[1], 0.0);
    EXPECT_EQ(orb.frame().rings[2], 0.0) << "the outer ring waits for 22 frames";
}

TEST(OrbModel, StalledFrameMovesTheLevelsOnlyAsFarAsA100MsStep)
{
    TestClock clock;
    OrbModel orb(true);
    orb.setLevels(CaptureLevelsRef(loudFrames(40)));
    const double target = loudFrames(40)->levelAgo(0);
    // Stall the frames: the periodic ticker is replaced by one late tick after 500 ms.
    clock.clock().setNowMicros(clock.nowMicros() + 500'000); // the wall clock moves, no frame fires
    // This frame sees 516 ms since the orb was made. Uncapped, it would move the level about 99.7
    // % of the way; the cap at 100 ms keeps it to 67.1 %, so a stall does not show as a jump.
    clock.advance(16ms);                                    // the first frame after the stall
    EXPECT_NEAR(orb.frame().level, target * OrbModel::easeFactor(100), 1e-9);
    EXPECT_NEAR(orb.frame().rings[2], loudFrames(40)->levelAgo(660) * OrbModel::easeFactor(100), 1e-9);
}

TEST(OrbModel, NewCaptureSitsAt97PercentWithRingsAtTheirBaseAlpha)
{
    TestClock clock;
    OrbModel orb(true);
    // An empty history reads as level 0, so what remains is the listening look in silence: half of
    // 111 is 55.5, drawn at 97 %.
    orb.setLevels(CaptureLevelsRef(std::make_shared<CaptureLevels>()));
    clock.advance(1000ms);
    EXPECT_EQ(orb.frame().mix, 1.0);
    const OrbGeometry g = orbGeometry(orb.frame(), 111);
    EXPECT_DOUBLE_EQ(g.coreRadius, 55.5 * 0.97);
    EXPECT_DOUBLE_EQ(g.rings[0].alpha, 0.22);
    EXPECT_DOUBLE_EQ(g.rings[1].alpha, 0.13);
    EXPECT_DOUBLE_EQ(g.rings[2].alpha, 0.06);
    EXPECT_TRUE(g.rings[2].drawn);
}

TEST(OrbModel, PauseBlendsToBreathingOver700MsAndResumeBlendsBack)
{
    TestClock clock;
    OrbModel orb(true);
    clock.advance(32ms);
    ASSERT_EQ(orb.frame().mix, 1.0) << "created active: no blend";

    orb.setActive(false);
    // 352 ms is 22 frames and about half of the 700 ms blend. The wide bounds leave the shape of
    // the curve open.
    clock.advance(352ms);
    EXPECT_GT(orb.frame().mix, 0.3);
    EXPECT_LT(orb.frame().mix, 0.7);
    // The two advances add up to 704 ms, the first 16 ms frame at or past 700 ms.
    clock.advance(352ms);
    EXPECT_EQ(orb.frame().mix, 0.0) << "idle after 700 ms";

    orb.setActive(true);
    orb.setActive(true); // unchanged: nothing more
    clock.advance(704ms);
    EXPECT_EQ(orb.frame().mix, 1.0);

    // A change half-way reverses from where the blend is, in half the time.
    orb.setActive(false);
    clock.advance(352ms);
    orb.setActive(true);
    // The way back is as long as the 352 ms already run, plus one 16 ms frame of room. A blend
    // restarted from the far end would need 700 ms and still be under way.
    clock.advance(368ms);
    EXPECT_EQ(orb.frame().mix, 1.0);
}

TEST(OrbModel, BreathRunsForthAndBackEveryTwoSecondsForever)
{
    TestClock clock;
    OrbModel orb(false);
    clock.advance(1008ms);
    EXPECT_NEAR(orb.frame().breath, OrbModel::easeInOut(1008.0 / 2000), 1e-9);
    // One direction takes 2000 ms, so a full breath takes 4000 ms. The 1008 ms steps look just
    // past the middle, where the falling half reads easeInOut(0.496) instead of easeInOut(0.504).
    clock.advance(992ms);
    EXPECT_NEAR(orb.frame().breath, 1.0, 1e-9);
    clock.advance(1008ms);
    EXPECT_NEAR(orb.frame().breath, OrbModel::easeInOut(1 - 1008.0 / 2000), 1e-9);
    clock.advance(992ms);
    EXPECT_NEAR(orb.frame().breath, 0.0, 1e-9);
    EXPECT_EQ(clock.timers().pendingCount(), 1) << "the ticker runs for as long as the orb exists";
}

TEST(OrbPainter, BoxAndBlurForTheScreensSize)
{
    // Sizes scale with the orb in 128ths: 111 * 228 / 128 = 197.71875, and the blur is 111 * 30 /
    // 128 = 26.015625.
    EXPECT_DOUBLE_EQ(orbBoxSide(111), 197.71875);
    const OrbGeometry g = orbGeometry({}, 111);
    EXPECT_DOUBLE_EQ(g.haloSigma, 26.015625);
    EXPECT_DOUBLE_EQ(g.baseRadius, 55.5);
    EXPECT_GT(orbPaintExtent(111), orbBoxSide(111) / 2) << "the halo and the outer ring reach past the box";
}

TEST(OrbPainter, RestingAndListeningGeometry)
{
    // At rest, at the bottom and the top of the breath.
    const OrbGeometry low = orbGeometry({.breath = 0}, 111);
    EXPECT_DOUBLE_EQ(low.coreRadius, 55.5 * 0.96);
    EXPECT_DOUBLE_EQ(low.haloRadius, low.coreRadius * 1.18);
    EXPECT_DOUBLE_EQ(low.haloAlpha, 0.28);
    EXPECT_DOUBLE_EQ(low.rings[0].alpha, 0.3);
    EXPECT_DOUBLE_EQ(low.rings[1].alpha, 0.15);
    EXPECT_FALSE(low.rings[2].drawn) << "the third ring is invisible at rest";
    EXPECT_DOUBLE_EQ(low.rings[0].radius, (55.5 + 22 * 111.0 / 128) * 0.94);
    EXPECT_DOUBLE_EQ(low.rings[0].strokeWidth, 1.0);

    const OrbGeometry high = orbGeometry({.breath = 1}, 111);
    EXPECT_DOUBLE_EQ(high.coreRadius, 55.5 * 1.06);
    EXPECT_DOUBLE_EQ(high.haloAlpha, 0.42);
    EXPECT_DOUBLE_EQ(high.rings[0].alpha, 0.65);

    // Listening at full level: every term from the levels, the breath no longer shows.
    const OrbFrame loud{.breath = 0.3, .mix = 1, .level = 1, .rings = {1, 1, 1}};
    // Against the silent capture above, full level lifts the core from 0.97 to 1.04 of the base
    // radius and the ring alphas from 0.22, 0.13 and 0.06 to 0.64, 0.43 and 0.26.
    const OrbGeometry g = orbGeometry(loud, 111);
    EXPECT_DOUBLE_EQ(g.coreRadius, 55.5 * 1.04);
    EXPECT_DOUBLE_EQ(g.haloRadius, g.coreRadius * 1.28);
    EXPECT_NEAR(g.haloAlpha, 0.34, 1e-12);
    EXPECT_NEAR(g.rings[0].alpha, 0.64, 1e-12);
    EXPECT_NEAR(g.rings[1].alpha, 0.43, 1e-12);
    EXPECT_NEAR(g.rings[2].alpha, 0.26, 1e-12);
    EXPECT_DOUBLE_EQ(g.rings[2].radius, (55.5 + 66 * 111.0 / 128) * 1.09);
    EXPECT_DOUBLE_EQ(g.rings[2].strokeWidth, 1.7);
    // The same frame with another breath must give the same core, or the breathing would leak into
    // the listening look.
    EXPECT_NEAR(orbGeometry({.breath = 0.9, .mix = 1, .level = 1, .rings = {1, 1, 1}}, 111).coreRadius, g.coreRadius,
                1e-12);
}

TEST(OrbPainter, HaloFadesLikeABlurredDisc)
{
    const double radius = 65;
    const double sigma = 26.015625;
    // At the centre the blur of a disc has a closed form, here about 0.956, so the function can be
    // held to an exact value at this one point.
    EXPECT_NEAR(blurredDiscCoverage(0, radius, sigma), 1 - std::exp(-radius * radius / (2 * sigma * sigma)), 1e-6);
    // At the disc's edge about half of the blur falls inside (a little less, the disc curves away).
    const double edge = blurredDiscCoverage(radius, radius, sigma);
    EXPECT_GT(edge, 0.35);
    EXPECT_LT(edge, 0.5);
    EXPECT_LT(blurredDiscCoverage(radius + 3 * sigma, radius, sigma), 0.01);
    // Starts above any possible coverage so that the first comparison passes; from then on each 5
    // px step outwards must be strictly fainter.
    double previous = 2;
    for (double r = 0; r < radius + 3 * sigma; r += 5) {
        const double c = blurredDiscCoverage(r, radius, sigma);
        EXPECT_LT(c, previous) << r;
        previous = c;
    }
}
