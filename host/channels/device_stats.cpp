/*
 * Gathers memory, host, kernel and battery figures into one map, reading the sources afresh on
 * every call. Small text files are read whole and parsed strictly, and a figure that fails to
 * parse becomes an empty optional. ReadDeviceStats inserts a key only when its optional holds a
 * value, so one failure does not affect the other figures.
 */
#include "channels/device_stats.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <limits>
#include <optional>

namespace orvane {

namespace {

std::optional<QByteArray> readSmallFile(const QString &path)
{
    QFile file(path);
    // procfs and sysfs report a size of 0 or 4096 whatever they hold: read to the end instead.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    // readAll returns whatever it got before a failure, so only the error state tells a broken
    // read from a complete one.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

// A "Key:   1234 kB" line of meminfo or status, in bytes.
std::optional<qint64> readKibibyteField(const QString &path, const QByteArray &key)
{
    const auto text = readSmallFile(path);
    if (!text)
        return std::nullopt;
    // The colon makes the whole key match, not just the start of a longer one.
    const QByteArray prefix = key + ':';
    for (const QByteArray &line : text->split('\n')) {
        if (!line.startsWith(prefix))
            continue;
        // "MemTotal:       16384 kB" leaves "16384 kB" once the padding is collapsed, so the parts
        // are "16384" and "kB" and the result is 16777216 bytes.
        const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
        if (parts.size() != 2 || parts.at(1) != "kB")
            return std::nullopt;
        bool ok = false;
        const qint64 kib = parts.at(0).toLongLong(&ok);
        // The upper bound keeps the multiplication by 1024 below from overflowing qint64.
        if (!ok || kib < 0 || kib > std::numeric_limits<qint64>::max() / 1024)
            return std::nullopt;
        return kib * 1024;
    }
    return std::nullopt;
}

std::optional<int> readBatteryLevel(const QString &powerSupplyDir)
{
    const QDir dir(powerSupplyDir);
    // Sorting by name makes the choice repeatable: with BAT0 and BAT1 both usable, BAT0 is
    // reported.
    const QStringList supplies = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : supplies) {
        const QString base = dir.filePath(name) + QLatin1Char('/');
        const auto type = readSmallFile(base + QStringLiteral("type"));
        if (!type || type->trimmed() != "Battery")
            continue;
        // A wireless mouse or headset reports its own battery with the scope "Device".
        const auto scope = readSmallFile(base + QStringLiteral("scope"));
        // A supply without a readable scope file still counts as a system battery.
        if (scope && scope->trimmed() == "Device")
            continue;
        const auto capacity = readSmallFile(base + QStringLiteral("capacity"));
        if (!capacity)
            continue;
        bool ok = false;
        const int percent = capacity->trimmed().toInt(&ok);
        // An unparsable or out-of-range capacity moves on to the next supply instead of ending the
        // search.
        if (ok && percent >= 0 && percent <= 100)
            return percent;
    }
    return std::nullopt;
}

} // namespace

QVariantMap ReadDeviceStats(const DeviceStatsSources &sources)
{
    QVariantMap stats;
    if (const auto total = readKibibyteField(sources.procDir + QStringLiteral("/meminfo"), "MemTotal"))
        stats.insert(QStringLiteral("physicalMemoryBytes"), *total);
    if (const auto footprint = readKibibyteField(sources.procDir + QStringLiteral("/self/status"), "RssAnon"))
        stats.insert(QStringLiteral("physFootprintBytes"), *footprint);
    const QString hostName = QSysInfo::machineHostName();
    if (!hostName.isEmpty())
        stats.insert(QStringLiteral("deviceModel"), hostName);
    const QString release = QSysInfo::kernelVersion();
    stats.insert(QStringLiteral("iosVersion"), release.isEmpty()
                                                   ? QStringLiteral("Linux")
                                                   : QStringLiteral("Linux (build %1)").arg(release));
    if (const auto level = readBatteryLevel(sources.powerSupplyDir))
        stats.insert(QStringLiteral("batteryLevel"), *level);
    return stats;
}

} // namespace orvane
