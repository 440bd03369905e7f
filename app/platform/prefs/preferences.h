#pragma once

// The key-value preference store. Reads never fail: a missing key, an unreadable store or a value
// of another type reads as absent (std::nullopt), and callers fall back to their defaults.
// Writes update the value at once and persist it; persistence failures are ignored by callers.

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

class Preferences
{
public:
    virtual ~Preferences() = default;

    virtual std::optional<bool> getBool(const QString &key) const = 0;
    /// Whole numbers only; a double or a text reads as absent.
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    /// Any number.
    virtual std::optional<double> getDouble(const QString &key) const = 0;
    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString &key) const = 0;
    virtual bool containsKey(const QString &key) const = 0;
    virtual QStringList keys() const = 0;

    virtual void setBool(const QString &key, bool value) = 0;
    virtual void setInt(const QString &key, qint64 value) = 0;
    virtual void setDouble(const QString &key, double value) = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setStringList(const QString &key, const QStringList &value) = 0;
    virtual void remove(const QString &key) = 0;
};

} // namespace orvane
