/*
 * Checks how a window's placement is read from and written to an INI store, which holds four edges
 * and a maximised flag. The first test gives hand-written files to the loader and expects either a
 * rectangle or nothing; the second saves a placement, checks the stored text and loads it back.
 * Right and bottom are exclusive, so a width is right minus left.
 */
#include "host_test_support.h"
#include "window/window_placement.h"

#include <gtest/gtest.h>

#include <optional>

using namespace orvane;

namespace {

// The offscreen platform has one screen, 800×600 at the origin.
struct StoredCase {
    const char *name;
    // Null, not merely empty, means that no file is written for the case.
    QByteArray ini;
    std::optional<WindowPlacement> expected;
};

class HostStartupPlacement : public test::PlacementStoreTest
{
};

TEST_F(HostStartupPlacement, ReadsOnlyValidPlacements)
{
    // Takes text rather than numbers, so that a case can hold an edge such as "abc" or "100.5".
    const auto edges = [](const char *left, const char *top, const char *right, const char *bottom) {
        return QByteArray("[General]\nWindowLeft=") + left + "\nWindowTop=" + top + "\nWindowRight=" + right +
               "\nWindowBottom=" + bottom + "\n";
    };
    // Edges 100 to 700 and 80 to 500 give 600 by 420. A bad edge rejects the whole placement, but
    // a bad maximised flag only counts as false. From -300 to 200 still overlaps the screen and is
    // kept. In the last case each edge fits an int, yet the width, 4294967295, does not.
    const StoredCase cases[] = {
        {"no file", {}, std::nullopt},
        {"valid", edges("100", "80", "700", "500"), WindowPlacement{QRect(100, 80, 600, 420), false}},
        {"maximised", edges("100", "80", "700", "500") + "WindowMaximized=1\n",
         WindowPlacement{QRect(100, 80, 600, 420), true}},
        {"any non-zero is maximised", edges("100", "80", "700", "500") + "WindowMaximized=7\n",
         WindowPlacement{QRect(100, 80, 600, 420), true}},
        {"maximised not an integer", edges("100", "80", "700", "500") + "WindowMaximized=yes\n",
         WindowPlacement{QRect(100, 80, 600, 420), false}},
        {"negative edges left of the screen", edges("-300", "-20", "200", "400"),
         WindowPlacement{QRect(-300, -20, 500, 420), false}},
        {"right equals left", edges("100", "80", "100", "500"), std::nullopt},
        {"bottom above top", edges("100", "500", "700", "80"), std::nullopt},
        {"left not an integer", edges("abc", "80", "700", "500"), std::nullopt},
        {"left a fraction", edges("100.5", "80", "700", "500"), std::nullopt},
        {"bottom beyond 32 bits", edges("100", "80", "700", "4294967296"), std::nullopt},
        {"bottom missing", "[General]\nWindowLeft=100\nWindowTop=80\nWindowRight=700\n", std::nullopt},
        {"on no screen", edges("5000", "5000", "5600", "5400"), std::nullopt},
        {"wider than an int", edges("-2147483648", "80", "2147483647", "500"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A file name for each case keeps the keys of one case out of the next.
        useIni(QString::fromUtf8(c.name) + QStringLiteral(".ini"));
        if (!c.ini.isNull())
            writeIni(c.ini);
        const auto placement = LoadWindowPlacement(*settings());
        // Must stop the test on a mismatch: the comparisons below dereference the expected value
        // once a placement was read.
        ASSERT_EQ(placement.has_value(), c.expected.has_value());
        if (placement) {
            EXPECT_EQ(placement->normal, c.expected->normal);
            EXPECT_EQ(placement->maximized, c.expected->maximized);
        }
    }
}

TEST_F(HostStartupPlacement, SavesExclusiveEdgesThatReadBack)
{
    // The stored right edge is -40 + 900 = 860 and the bottom 30 + 650 = 680. QRect::right() and
    // bottom() would give one less, 859 and 679, and the size would shrink on reading back.
    SaveWindowPlacement(*settings(), WindowPlacement{QRect(-40, 30, 900, 650), true});

    const auto stored = settings();
    EXPECT_EQ(stored->value(QStringLiteral("WindowLeft")).toString(), QStringLiteral("-40"));
    EXPECT_EQ(stored->value(QStringLiteral("WindowTop")).toString(), QStringLiteral("30"));
    EXPECT_EQ(stored->value(QStringLiteral("WindowRight")).toString(), QStringLiteral("860"));
    EXPECT_EQ(stored->value(QStringLiteral("WindowBottom")).toString(), QStringLiteral("680"));
    EXPECT_EQ(stored->value(QStringLiteral("WindowMaximized")).toString(), QStringLiteral("1"));
    const auto placement = LoadWindowPlacement(*stored);
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(placement->normal, QRect(-40, 30, 900, 650));
    EXPECT_TRUE(placement->maximized);
}

} // namespace
