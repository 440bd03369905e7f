/*
 * Converts single QVariants from a host answer into optional integers, doubles or texts, without
 * Qt's own loose conversions between kinds. The three readers take the same path: null gives none,
 * then the type is checked, then the value is converted. A failed check ends in wrongKind, which
 * throws with the key, the expected kind and the actual type name.
 */
#include "core/app/channel_values.h"

#include <cmath>
#include <limits>

namespace orvane {

namespace {

[[noreturn]] void wrongKind(const QString &key, const QVariant &value, const char *expected)
{
    throw ChannelValueException(QStringLiteral("%1: expected %2, got %3")
                                    .arg(key, QString::fromLatin1(expected), QString::fromLatin1(value.typeName())));
}

} // namespace

// Tests the stored type and not convertibility, because QVariant would also turn a bool or a text
// such as "12" into a number.
bool isChannelNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> channelInteger(const QVariant &value, const QString &key)
{
    if (value.isNull())
        return std::nullopt;
    if (!isChannelNumber(value))
        wrongKind(key, value, "a number");
    switch (value.typeId()) {
    case QMetaType::Double:
    // Casting a double outside the 64-bit range is undefined in C++, so NaN, infinities and large
    // values are dealt with before the cast. Within range -2.7 becomes -2.
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            wrongKind(key, value, "a finite number");
        // 2^63 is exactly representable; anything at or above it does not fit.
        if (d >= 9223372036854775808.0)
            return std::numeric_limits<qint64>::max();
        if (d <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(std::trunc(d));
    }
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong u = value.toULongLong();
        // Unsigned values above 2^63 - 1 are held at that maximum; a plain cast would make them
        // negative.
        return u > qulonglong(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    default:
        return value.toLongLong();
    }
}

std::optional<double> channelDouble(const QVariant &value, const QString &key)
{
    if (value.isNull())
        return std::nullopt;
    if (!isChannelNumber(value))
        wrongKind(key, value, "a number");
    return value.toDouble();
}

std::optional<QString> channelText(const QVariant &value, const QString &key)
{
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() != QMetaType::QString)
        wrongKind(key, value, "a text");
    return value.toString();
}

} // namespace orvane
