#pragma once

#include "platform/prefs/preferences.h"

#include <QVariantMap>

namespace orvane {

/// A preference store that lives only in memory: the test double, and the fallback when no
/// preference file can be used.
class InMemoryPreferences : public Preferences
{
public:
    InMemoryPreferences() = default;
    explicit InMemoryPreferences(QVariantMap initial)
        : m_values(std::move(initial))
    {
    }

    std::optional<bool> getBool(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    std::optional<double> getDouble(const QString &key) const override;
    std::optional<QString> getString(const QString &key) const override;
    std::optional<QStringList> getStringList(const QString &key) const override;
    bool containsKey(const QString &key) const override { return m_values.contains(key); }
    QStringList keys() const override { return m_values.keys(); }

    void setBool(const QString &key, bool value) override { put(key, value); }
    void setInt(const QString &key, qint64 value) override { put(key, value); }
    void setDouble(const QString &key, double value) override { put(key, value); }
    void setString(const QString &key, const QString &value) override { put(key, value); }
    void setStringList(const QString &key, const QStringList &value) override { put(key, value); }
    void remove(const QString &key) override;

    /// Every stored value, by key.
    const QVariantMap &values() const { return m_values; }

protected:
    /// Stores a value; subclasses persist after calling this.
    virtual void put(const QString &key, const QVariant &value);
    QVariantMap m_values;
};

} // namespace orvane
