/*
 * Asks the host for its statistics and turns the answer map into a snapshot. read awaits the call
 * and passes the answer to parse, which fetches each key through the channel value readers.
 * Missing keys leave their field empty, but one value of the wrong kind throws, and read then
 * gives up the whole reading.
 */
#include "core/app/device_stats.h"

#include "core/app/channel_values.h"
#include "core/app/host_call.h"

#include <QVariantMap>

#include <algorithm>
#include <limits>

namespace orvane {

std::optional<DeviceStatsSnapshot> DeviceStats::parse(const QVariant &answer)
{
    if (answer.isNull())
        return std::nullopt;
    if (answer.typeId() != QMetaType::QVariantMap)
        throw ChannelValueException(QStringLiteral("the statistics are not a map"));
    const QVariantMap map = answer.toMap();
    // QVariantMap::value gives an invalid variant for a missing key, which the readers report as
    // absent and not as an error.
    auto integer = [&](const QString &key) { return channelInteger(map.value(key), key); };
    auto text = [&](const QString &key) { return channelText(map.value(key), key); };

    DeviceStatsSnapshot stats;
    // Clamped before narrowing, because a 64-bit value outside the int range would change in the
    // cast. A level sent as 87.9 is already cut to 87 by channelInteger.
    if (const auto level = integer(QStringLiteral("batteryLevel")))
        stats.batteryLevel = int(std::clamp<qint64>(*level, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
    const QString temperatureKey = QStringLiteral("batteryTemperatureC");
    stats.batteryTemperatureC = channelDouble(map.value(temperatureKey), temperatureKey);
    stats.deviceModel = text(QStringLiteral("deviceModel"));
    // Each host names its system's version after its platform; the first one present counts.
    stats.osVersion = text(QStringLiteral("androidVersion"));
    // Only an absent value moves on to the next key; an empty text counts as present and ends the
    // search.
    if (!stats.osVersion)
        stats.osVersion = text(QStringLiteral("iosVersion"));
    if (!stats.osVersion)
        stats.osVersion = text(QStringLiteral("macosVersion"));
    stats.physicalMemoryBytes = integer(QStringLiteral("physicalMemoryBytes"));
    stats.physFootprintBytes = integer(QStringLiteral("physFootprintBytes"));
    stats.availableBytes = integer(QStringLiteral("availableBytes"));
    return stats;
}

QCoro::Task<std::optional<DeviceStatsSnapshot>> DeviceStats::read()
{
    auto call = tryCallHost(channelName(), QStringLiteral("read"));
    const std::optional<QVariant> answer = co_await std::move(call);
    if (!answer)
        co_return std::nullopt;
    try {
        co_return parse(*answer);
    } catch (const ChannelValueException &) {
        co_return std::nullopt;
    }
}

} // namespace orvane
