/*
 * Looks a key up in the call's argument map and checks the stored type before converting. The
 * check is needed because QVariant converts freely: without it the string "5" would pass as the
 * integer 5.
 */
#include "channels/channel_arguments.h"

#include <QVariantMap>

#include <cstdint>

namespace orvane {

namespace {
QVariant argument(const MethodCall &call, const QString &key)
{
    if (call.arguments.typeId() != QMetaType::QVariantMap)
        return {};
    // A missing key gives an invalid QVariant, which matches none of the type checks below.
    return call.arguments.toMap().value(key);
}
} // namespace

bool GetBoolArgument(const MethodCall &call, const QString &key)
{
    const QVariant value = argument(call, key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

int GetIntArgument(const MethodCall &call, const QString &key, int defaultValue)
{
    const QVariant value = argument(call, key);
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    // 4294967297, which is 2^32 + 1, comes out as 1.
    case QMetaType::LongLong:
        // Keeping the low 32 bits is what a 32-bit reader of a 64-bit value does on the wire.
        return static_cast<int>(static_cast<std::uint32_t>(value.toLongLong()));
    default:
        return defaultValue;
    }
}

QString GetStringArgument(const MethodCall &call, const QString &key)
{
    const QVariant value = argument(call, key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace orvane
