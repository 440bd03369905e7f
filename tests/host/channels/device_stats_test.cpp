/*
 * Checks the device statistics in two ways. One test asks the channel and compares the answer with
 * what this machine reports about itself. The others call the reader directly on a procfs and a
 * power-supply folder that they write into a temporary directory, which lets them feed it broken
 * or missing values. A value that can't be read leaves its key out of the map, so those tests look
 * for absent keys and not for zeros.
 */
#include "channel_test_support.h"

#include "channels/device_stats.h"

#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <sys/utsname.h>

using namespace orvane;

namespace {

class HostChannelDeviceStats : public test::HostChannelFixture
{
};

TEST_F(HostChannelDeviceStats, ReadReportsThisMachine)
{
    const auto result = call(QStringLiteral("app.orvane/device_stats"), QStringLiteral("read"));
    ASSERT_TRUE(result && result->kind == MethodResult::Kind::Success);
    const QVariantMap stats = result->value.toMap();

    const QVariant total = stats.value(QStringLiteral("physicalMemoryBytes"));
    const QVariant footprint = stats.value(QStringLiteral("physFootprintBytes"));
    EXPECT_EQ(total.typeId(), QMetaType::LongLong);
    EXPECT_EQ(footprint.typeId(), QMetaType::LongLong);
    EXPECT_GT(footprint.toLongLong(), 0);
    EXPECT_LT(footprint.toLongLong(), total.toLongLong());
    EXPECT_EQ(total.toLongLong() % 1024, 0) << "procfs counts kibibytes";

    EXPECT_EQ(stats.value(QStringLiteral("deviceModel")).toString(), QSysInfo::machineHostName());
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    // The key holds the kernel release on this platform: a release of 6.1.0 would read "Linux
    // (build 6.1.0)".
    EXPECT_EQ(stats.value(QStringLiteral("iosVersion")).toString(),
              QStringLiteral("Linux (build %1)").arg(QString::fromUtf8(names.release)));
    // A machine without a battery has no such key, so the range is checked only where there is
    // one.
    if (stats.contains(QStringLiteral("batteryLevel"))) {
        const QVariant level = stats.value(QStringLiteral("batteryLevel"));
        EXPECT_EQ(level.typeId(), QMetaType::Int);
        EXPECT_GE(level.toInt(), 0);
        EXPECT_LE(level.toInt(), 100);
    }
}

// A procfs and a power-supply class of the test's own.
class HostChannelDeviceStatsSources : public test::TempDirTest
{
protected:
    // A failed assertion here ends this helper and not the test that called it. The file is closed
    // on return, so the text is on disk before the next read.
    void write(const QString &relative, const QByteArray &text)
    {
        const QString file = path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    }

    // A null capacity or scope writes no file at all, which is how a case describes a supply that
    // lacks the attribute.
    void writeSupply(const QString &name, const QByteArray &type, const QByteArray &capacity,
                     const QByteArray &scope = {})
    {
        write(QStringLiteral("power/%1/type").arg(name), type + '\n');
        if (!capacity.isNull())
            write(QStringLiteral("power/%1/capacity").arg(name), capacity + '\n');
        if (!scope.isNull())
            write(QStringLiteral("power/%1/scope").arg(name), scope + '\n');
    }

    QVariantMap read() { return ReadDeviceStats({path(QStringLiteral("proc")), path(QStringLiteral("power"))}); }
};

TEST_F(HostChannelDeviceStatsSources, ReadsMemoryInBytesFromProcfs)
{
    write(QStringLiteral("proc/meminfo"), "MemTotal:       16318412 kB\nMemFree:         1022344 kB\n");
    write(QStringLiteral("proc/self/status"), "Name:\torvane\nRssAnon:\t   51200 kB\nRssFile:\t  9000 kB\n");

    const QVariantMap stats = read();
    // 16318412 kB are 16710053888 bytes, more than 32 bits can hold, hence the cast before the
    // product.
    EXPECT_EQ(stats.value(QStringLiteral("physicalMemoryBytes")), QVariant(qint64(16318412) * 1024));
    // Only the anonymous memory counts: the 9000 kB of RssFile are not added.
    EXPECT_EQ(stats.value(QStringLiteral("physFootprintBytes")), QVariant(qint64(51200) * 1024));
}

TEST_F(HostChannelDeviceStatsSources, AFailedQueryOnlyDropsItsKey)
{
    struct Case {
        const char *name;
        QByteArray meminfo; // null: no file
        QByteArray status;
    };
    // A number counts only if it is not negative and has the unit kB: "16 MB" is not converted,
    // and "5" without a unit is dropped.
    const Case cases[] = {
        {"no files", {}, {}},
        {"unreadable numbers", "MemTotal: lots kB\n", "RssAnon:\t-5 kB\n"},
        {"other units", "MemTotal: 16 MB\n", "RssAnon:\t5\n"},
        {"keys missing", "MemFree: 1 kB\n", "RssFile:\t1 kB\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A null text means no file, so the files of the case before have to go first.
        QDir(path(QStringLiteral("proc"))).removeRecursively();
        if (!c.meminfo.isNull())
            write(QStringLiteral("proc/meminfo"), c.meminfo);
        if (!c.status.isNull())
            write(QStringLiteral("proc/self/status"), c.status);
        const QVariantMap stats = read();
        EXPECT_FALSE(stats.contains(QStringLiteral("physicalMemoryBytes")));
        EXPECT_FALSE(stats.contains(QStringLiteral("physFootprintBytes")));
        // This test writes no power supplies, so there is no battery to report.
        EXPECT_FALSE(stats.contains(QStringLiteral("batteryLevel")));
        EXPECT_TRUE(stats.value(QStringLiteral("iosVersion")).toString().startsWith(QStringLiteral("Linux")));
    }
}

TEST_F(HostChannelDeviceStatsSources, BatteryLevelComesFromTheFirstSystemBatteryInRange)
{
    struct Supply {
        const char *name;
        QByteArray type;
        QByteArray capacity;
        QByteArray scope;
    };
    struct Case {
        const char *name;
        std::vector<Supply> supplies;
        std::optional<int> expected;
    };
    // The mouse has the scope "Device" and is passed over with its 40, while BAT1 has no scope and
    // counts as a system battery, giving 55. Both ends of the range, 0 and 100, are valid levels,
    // and 255 is not.
    const std::vector<Case> cases = {
        {"a laptop battery", {{"AC", "Mains", {}, {}}, {"BAT0", "Battery", "87", "System"}}, 87},
        {"a desktop: mains only", {{"AC", "Mains", {}, {}}}, std::nullopt},
        {"a mouse battery is not the device's",
         {{"hid-mouse-battery", "Battery", "40", "Device"}, {"BAT1", "Battery", "55", {}}},
         55},
        {"empty and full", {{"BAT0", "Battery", "0", {}}}, 0},
        {"full", {{"BAT0", "Battery", "100", {}}}, 100},
        {"out of range", {{"BAT0", "Battery", "255", {}}}, std::nullopt},
        {"not a number", {{"BAT0", "Battery", "unknown", {}}}, std::nullopt},
        {"no capacity", {{"BAT0", "Battery", {}, {}}}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Supplies left from the case before could otherwise provide the level.
        QDir(path(QStringLiteral("power"))).removeRecursively();
        for (const auto &s : c.supplies)
            writeSupply(QString::fromLatin1(s.name), s.type, s.capacity, s.scope);
        const QVariantMap stats = read();
        // Tests whether a level is expected, not its value, so an expected 0 is still compared.
        if (c.expected)
            EXPECT_EQ(stats.value(QStringLiteral("batteryLevel")), QVariant(*c.expected));
        else
            EXPECT_FALSE(stats.contains(QStringLiteral("batteryLevel")));
    }
}

} // namespace
