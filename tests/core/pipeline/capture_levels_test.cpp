/*
 * Pins down the arithmetic of the capture level meter: frames go in through add(), and the tests
 * read back the gate, the smoothed level by age in milliseconds and the ring by index. The
 * expected ages show that one frame stands for 32 ms.
 */
#include "core/pipeline/capture_levels.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane;

// Opening takes 260, closing takes a value below 145 once the hold is over. Eight quiet frames are
// 256 ms and stay inside the 260 ms hold, nine are 288 ms.
TEST(Levels, GateOpensAt260AndHoldsEightQuietFrames)
{
    CaptureLevels levels;
    levels.add(259.9);
    EXPECT_FALSE(levels.gateOpen());
    levels.add(260);
    EXPECT_TRUE(levels.gateOpen());
    for (int k = 1; k <= 8; ++k) {
        levels.add(144.9);
        EXPECT_TRUE(levels.gateOpen()) << "quiet frame " << k << " is inside the 260 ms hold";
    }
    levels.add(144.9);
    EXPECT_FALSE(levels.gateOpen()) << "the 9th quiet frame closes the gate";

    CaptureLevels hysteresis;
    hysteresis.add(300);
    for (int k = 0; k < 20; ++k)
        hysteresis.add(145);
    EXPECT_TRUE(hysteresis.gateOpen()) << "frames of exactly 145 never close it";
    // A single frame is enough now, because frames of 145 do not renew the hold, which runs from
    // the last loud frame: 21 frames are 672 ms.
    hysteresis.add(0);
    EXPECT_FALSE(hysteresis.gateOpen());
}

TEST(Levels, SmoothingAttacksFastAndReleasesSlowly)
{
    CaptureLevels levels;
    levels.add(32768); // 0 dBFS: clamped to 1
    EXPECT_DOUBLE_EQ(levels.levelAgo(0), 0.5);
    levels.add(32768);
    EXPECT_DOUBLE_EQ(levels.levelAgo(0), 0.75);
    levels.add(0); // gate held open, target 0
    // A rising level covers half the distance to its target per frame, a falling one a tenth: 0.75
    // * 0.9 = 0.675.
    EXPECT_NEAR(levels.levelAgo(0), 0.675, 1e-6);
    EXPECT_DOUBLE_EQ(levels.levelAgo(32), 0.75);
    EXPECT_DOUBLE_EQ(levels.levelAgo(64), 0.5);
    EXPECT_DOUBLE_EQ(levels.levelAgo(96), 0.0) << "older than the first frame";

    CaptureLevels quiet;
    quiet.add(100); // gate closed: nothing shows
    EXPECT_DOUBLE_EQ(quiet.levelAgo(0), 0.0);
    CaptureLevels gateEdge;
    gateEdge.add(260); // about -42 dBFS: target about 0.18, level half of it
    // The scale maps -50 dBFS to 0 and -6 dBFS to 1, a span of 44 dB.
    EXPECT_NEAR(gateEdge.levelAgo(0), 0.5 * (20 * std::log10(260.0 / 32768) + 50) / 44, 1e-6);
}

TEST(Levels, RingKeeps96FramesByAgeAndIndex)
{
    CaptureLevels levels;
    // Each frame raises the level a little, so every slot holds a different value.
    for (int i = 0; i < 100; ++i)
        levels.add(1000 + 300 * i);
    // The count goes on past the ring's 96 slots, so index 0 now holds the fifth frame added.
    EXPECT_EQ(levels.count(), 100);
    const double newest = levels.levelAgo(0);
    EXPECT_DOUBLE_EQ(levels[95], newest);
    EXPECT_DOUBLE_EQ(levels.levelAgo(3040), levels[0]) << "95 frames back is the oldest held";
    EXPECT_DOUBLE_EQ(levels.levelAgo(3056), 0.0) << "rounds to 96 frames";
    // Ages are divided by 32 and rounded: 16 gives 0.5 and so one frame back, 15 gives 0.47 and so
    // the newest.
    EXPECT_DOUBLE_EQ(levels.levelAgo(16), levels.levelAgo(32)) << "half a frame rounds away from zero";
    EXPECT_DOUBLE_EQ(levels.levelAgo(15), newest);
    EXPECT_DOUBLE_EQ(levels.levelAgo(-32), 0.0);
    EXPECT_LT(levels[0], levels[1]);

    levels.reset();
    EXPECT_EQ(levels.count(), 0);
    EXPECT_FALSE(levels.gateOpen());
    for (int age : {0, 220, 440, 660})
        EXPECT_DOUBLE_EQ(levels.levelAgo(age), 0.0) << age;
    for (int i = 0; i < CaptureLevels::capacity; ++i)
        EXPECT_DOUBLE_EQ(levels[i], 0.0) << i;
    levels.add(32768);
    EXPECT_DOUBLE_EQ(levels.levelAgo(0), 0.5) << "smoothing starts again from 0";
}
