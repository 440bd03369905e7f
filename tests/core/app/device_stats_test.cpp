/*
 * Checks how the answer of the host to a "read" call becomes a DeviceStatsSnapshot. The fixture
 * scripts the channel, so each test sets an answer or a failure first and then runs
 * DeviceStats::read to its end. Missing keys leave their fields unset, while a wrongly typed value
 * or a failed call gives no snapshot at all.
 */
#include "core/app/device_stats.h"

#include "host_channel_fixture.h"
#include "support/sync_wait.h"

#include <QVariantMap>

using namespace orvane;
using namespace orvane::test;

namespace {

class DeviceStatsChannel : public HostChannelTest
{
protected:
    std::optional<DeviceStatsSnapshot> readAnswer(const QVariant &answer)
    {
        answerWith(DeviceStats::channelName(), answer);
        return syncWait(DeviceStats::read());
    }
};

// What the desktop host sends: no temperature and no available bytes.
QVariantMap desktopReading()
{
    // The byte counts are 32 GiB and 584 MiB; the first does not fit in 32 bits. The Windows
    // version travels under the "iosVersion" key.
    return {
        {QStringLiteral("physicalMemoryBytes"), qint64(34359738368)},
        {QStringLiteral("physFootprintBytes"), qint64(612368384)},
        {QStringLiteral("deviceModel"), QStringLiteral("STUDIO-PC")},
        {QStringLiteral("iosVersion"), QStringLiteral("Windows (build 22631)")},
        {QStringLiteral("batteryLevel"), 87},
    };
}

} // namespace

TEST_F(DeviceStatsChannel, ReadTakesEachFieldFromItsKey)
{
    DeviceStatsSnapshot expected;
    expected.batteryLevel = 87;
    expected.deviceModel = QStringLiteral("STUDIO-PC");
    expected.osVersion = QStringLiteral("Windows (build 22631)");
    expected.physicalMemoryBytes = qint64(34359738368);
    expected.physFootprintBytes = qint64(612368384);
    EXPECT_EQ(readAnswer(desktopReading()), expected);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].method, QStringLiteral("read"));

    // With both version keys present, "androidVersion" wins. Number types may differ from the
    // field: 42.0 fills the whole-number battery level and 31 the temperature. The byte count,
    // 2147483648, is one more than a signed 32-bit integer holds.
    QVariantMap other{
        {QStringLiteral("androidVersion"), QStringLiteral("14")},
        {QStringLiteral("iosVersion"), QStringLiteral("17.4")},
        {QStringLiteral("batteryLevel"), 42.0},
        {QStringLiteral("batteryTemperatureC"), 31},
        {QStringLiteral("availableBytes"), qint64(1) << 31},
    };
    DeviceStatsSnapshot mobile;
    mobile.osVersion = QStringLiteral("14");
    mobile.batteryLevel = 42;
    mobile.batteryTemperatureC = 31.0;
    mobile.availableBytes = qint64(1) << 31;
    EXPECT_EQ(readAnswer(other), mobile);

    // An empty map is still a valid answer: a snapshot with no field set, not nullopt.
    EXPECT_EQ(readAnswer(QVariantMap{}), DeviceStatsSnapshot{});
}

TEST_F(DeviceStatsChannel, AnyBadAnswerGivesNoSnapshot)
{
    // Each variant spoils one field of a good reading, so one bad value is enough to lose the
    // whole snapshot.
    auto withBatteryAsText = desktopReading();
    withBatteryAsText.insert(QStringLiteral("batteryLevel"), QStringLiteral("87"));
    auto withModelAsNumber = desktopReading();
    withModelAsNumber.insert(QStringLiteral("deviceModel"), 5);
    auto withBoolMemory = desktopReading();
    // QVariant could convert a flag to a number, so this passes only if the type itself is
    // checked.
    withBoolMemory.insert(QStringLiteral("physicalMemoryBytes"), true);

    struct Case {
        const char *what;
        std::optional<QVariant> answer; // none: the host fails
    };
    const Case cases[] = {
        {"batteryLevel as text", QVariant(withBatteryAsText)},
        {"deviceModel as a number", QVariant(withModelAsNumber)},
        {"a flag for a byte count", QVariant(withBoolMemory)},
        {"no answer", QVariant()},
        {"a list instead of a map", QVariant(QVariantList{1, 2})},
        {"an error answer", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.answer)
            answerWith(DeviceStats::channelName(), *c.answer);
        else
            failWith(DeviceStats::channelName());
        EXPECT_EQ(syncWait(DeviceStats::read()), std::nullopt);
    }
    // Comes last because it takes away the messenger that the cases above answer through. Reading
    // without one gives nullopt as well.
    AppMessenger::set(nullptr);
    EXPECT_EQ(syncWait(DeviceStats::read()), std::nullopt);
}
