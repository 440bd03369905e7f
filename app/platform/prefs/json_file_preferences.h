#pragma once

#include "platform/prefs/preferences.h"
#include "platform/text/json.h"

#include <QString>

namespace orvane {

/// The preference store over one JSON file: an object of key → value, read once at construction
/// and rewritten whole, through "<file>.part" and a rename, on every change.
///
/// A missing file reads as an empty store. A damaged file (not JSON, or not a JSON object) is
/// moved aside to "<file>.damaged-<epoch ms>" and the store starts empty, so that the user's
/// settings can still be recovered by hand. A file that cannot be read, or a damaged one that
/// cannot be moved aside, is never overwritten: the store starts empty and keeps changes in
/// memory only for this run. `loadProblem` says what happened, for the caller to log. Values of
/// kinds this class does not write (objects, null, mixed arrays) are kept as they are and read as
/// absent.
class JsonFilePreferences : public Preferences
{
public:
    /// Loads `filePath`; never fails.
    explicit JsonFilePreferences(QString filePath);

    /// The file this store reads and writes.
    QString filePath() const { return m_filePath; }
    /// What went wrong with the file at load, or an empty text when it was read or absent.
    QString loadProblem() const { return m_loadProblem; }
    /// Where a damaged file was moved, or an empty text.
    QString damagedFileMovedTo() const { return m_damagedFileMovedTo; }

    /// True for a JSON boolean.
    std::optional<bool> getBool(const QString &key) const override;
    /// True for a JSON number written without a fraction or exponent that fits 64 bits.
    std::optional<qint64> getInt(const QString &key) const override;
    /// Any JSON number.
    std::optional<double> getDouble(const QString &key) const override;
    /// A JSON string.
    std::optional<QString> getString(const QString &key) const override;
    /// A JSON array whose elements are all strings.
    std::optional<QStringList> getStringList(const QString &key) const override;
    /// Whether the key is present, whatever its value's kind.
    bool containsKey(const QString &key) const override;
    /// The present keys, in file order.
    QStringList keys() const override;

    /// Stores the value and rewrites the file.
    void setBool(const QString &key, bool value) override;
    /// Stores the value and rewrites the file.
    void setInt(const QString &key, qint64 value) override;
    /// Stores the value and rewrites the file. JSON has no NaN or infinity: such a value is
    /// stored as null, which reads as absent, as it would after a reload.
    void setDouble(const QString &key, double value) override;
    /// Stores the value and rewrites the file.
    void setString(const QString &key, const QString &value) override;
    /// Stores the value and rewrites the file.
    void setStringList(const QString &key, const QStringList &value) override;
    /// Removes the key and rewrites the file; a missing key changes nothing.
    void remove(const QString &key) override;

    /// Why the most recent write failed, or an empty text when it succeeded (or none was made).
    /// The value stays in memory either way, so reads in this run still see it.
    QString lastWriteError() const { return m_lastWriteError; }

private:
    const Json *find(const QString &key) const;
    void put(const QString &key, Json value);
    void save();

    void load();

    QString m_filePath;
    Json m_values = Json::object();
    QString m_lastWriteError;
    QString m_loadProblem;
    QString m_damagedFileMovedTo;
    // Set when the file on disk holds something this store could not read: writing would
    // replace it.
    bool m_writesBlocked = false;
};

} // namespace orvane
