/*
 * Keeps preferences as variants in a map and reads them back by type. The getters look the key up
 * and check the stored type before converting, so text is not parsed into a number. A missing key
 * yields an invalid variant, which matches none of the accepted types and reads as absent.
 */
#include "platform/prefs/in_memory_preferences.h"

namespace orvane {

// Each getter accepts only the exact stored type, so a value written as another type reads as
// absent and the caller falls back to its default.

std::optional<bool> InMemoryPreferences::getBool(const QString &key) const
{
    const auto v = m_values.value(key);
    if (v.typeId() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

std::optional<qint64> InMemoryPreferences::getInt(const QString &key) const
{
    const auto v = m_values.value(key);
    // Integer types of either width are accepted, but a stored double is not rounded; it reads as
    // absent.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    default:
        return std::nullopt;
    }
}

std::optional<double> InMemoryPreferences::getDouble(const QString &key) const
{
    const auto v = m_values.value(key);
    // Integers count as well, so a value stored with setInt as 3 reads here as 3.0.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QString> InMemoryPreferences::getString(const QString &key) const
{
    const auto v = m_values.value(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> InMemoryPreferences::getStringList(const QString &key) const
{
    const auto v = m_values.value(key);
    if (v.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return v.toStringList();
}

void InMemoryPreferences::remove(const QString &key)
{
    m_values.remove(key);
}

// The setters all end here, and an existing value is replaced even if its type differs. remove()
// does not pass through it.
void InMemoryPreferences::put(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
}

} // namespace orvane
