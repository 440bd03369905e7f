/*
 * Drives a Segmenter built for a 20-second target and checks where it cuts and what stays
 * buffered. The arithmetic rests on 32000 bytes per second: from 640000 bytes on a quiet frame
 * ends the segment, and at 896000 bytes (28 s) the cut comes whatever the frame holds, with the
 * last 64000 bytes repeated at the start of the next segment. Flush covers the remainder at the
 * end of a stream.
 */
#include "core/pipeline/segmenter.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

using namespace orvane;

namespace {

constexpr int kFrame = 1024;

// Frame n is filled with its own number, so that a segment's bytes show where they came from.
QByteArray numberedFrame(quint32 n)
{
    QByteArray frame(kFrame, Qt::Uninitialized);
    for (int i = 0; i < kFrame; i += 4)
        qToLittleEndian(n, frame.data() + i);
    return frame;
}

// The two lists grow together: cutAtFrame[i] is the frame whose addFrame call returned
// segments[i].
struct Fed {
    std::vector<QByteArray> segments;
    std::vector<int> cutAtFrame;
};

// Feeds frames 0..count-1; `quiet(n)` says which are not speech.
template<typename Quiet>
Fed feed(Segmenter &segmenter, int count, Quiet quiet)
{
    Fed fed;
    for (int n = 0; n < count; ++n) {
        if (auto segment = segmenter.addFrame(numberedFrame(quint32(n)), !quiet(n))) {
            fed.segments.push_back(*segment);
            fed.cutAtFrame.push_back(n);
        }
    }
    return fed;
}

} // namespace

TEST(Segmenter, ContinuousSpeechCutsHardAndCarriesTwoSeconds)
{
    Segmenter segmenter(20);
    // After the first cut 64000 carried bytes are already in the buffer, so 812 more frames reach
    // 895488 and the 813th passes the limit at 896512.
    const Fed fed = feed(segmenter, 875 + 813 + 813, [](int) { return false; });
    ASSERT_EQ(fed.segments.size(), 3u);
    EXPECT_EQ(fed.segments[0].size(), 896000);
    EXPECT_EQ(fed.cutAtFrame[0], 874) << "875 frames";
    EXPECT_EQ(fed.segments[1].size(), 896512);
    EXPECT_EQ(fed.cutAtFrame[1], 874 + 813);
    EXPECT_EQ(fed.segments[2].size(), 896512);
    for (std::size_t i = 1; i < fed.segments.size(); ++i) {
        EXPECT_EQ(fed.segments[i].first(64000), fed.segments[i - 1].last(64000)) << "segment " << i;
        // The carried part is not frame-aligned: it starts inside frame 812 of the previous cut.
    }
    EXPECT_EQ(fed.segments[1].mid(64000, kFrame), numberedFrame(875));
    EXPECT_DOUBLE_EQ(segmenter.bufferedSeconds(), 2.0);
}

TEST(Segmenter, QuietFrameCutsOnlyOnceTargetIsReached)
{
    // Frame 624 is the one that brings the buffer to exactly 20.0 s (640000 bytes).
    Segmenter segmenter(20);
    const Fed fed = feed(segmenter, 700, [](int n) { return n == 100 || n == 624 || n == 650; });
    ASSERT_EQ(fed.segments.size(), 1u) << "frames 100 and 650 are quiet before the target";
    EXPECT_EQ(fed.cutAtFrame[0], 624);
    EXPECT_EQ(fed.segments[0].size(), 640000);
    EXPECT_EQ(fed.segments[0].last(kFrame), numberedFrame(624)) << "the quiet frame ends its segment";
    // Frames 625 to 699 remain: 75 frames, or 2.4 s.
    EXPECT_EQ(segmenter.bufferedSeconds(), 75 * kFrame / 32000.0) << "a soft cut carries nothing over";
}

TEST(Segmenter, QuietFrameAtTheHardLimitStillKeepsTheOverlap)
{
    Segmenter segmenter(20);
    EXPECT_EQ(segmenter.maxSeconds(), 28);
    // Frame 874 fills the buffer to 896000 bytes and is quiet too, so both rules apply; the 2.0 s
    // left over show that the hard cut wins.
    const Fed fed = feed(segmenter, 875, [](int n) { return n == 874; });
    ASSERT_EQ(fed.segments.size(), 1u);
    EXPECT_EQ(fed.segments[0].size(), 896000);
    EXPECT_DOUBLE_EQ(segmenter.bufferedSeconds(), 2.0);
}

TEST(Segmenter, FlushHandsOutAtLeastSixTenthsOfASecond)
{
    struct Case {
        int bytes;
        bool returned;
    };
    // 19200 bytes are 0.6 s at 32000 bytes per second; a remainder one byte shorter is dropped,
    // not kept for a later flush.
    for (const Case c : {Case{19199, false}, Case{19200, true}, Case{0, false}}) {
        Segmenter segmenter(20);
        if (c.bytes > 0) {
            EXPECT_FALSE(segmenter.addFrame(QByteArray(c.bytes, '\1'), false));
        }
        const auto rest = segmenter.flush();
        EXPECT_EQ(rest.has_value(), c.returned) << c.bytes;
        if (rest) {
            EXPECT_EQ(rest->size(), c.bytes);
        }
        EXPECT_DOUBLE_EQ(segmenter.bufferedSeconds(), 0.0) << "flush always empties the buffer";
        EXPECT_FALSE(segmenter.flush());
    }
}
