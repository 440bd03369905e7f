#pragma once

// Helpers of the host's tests: the stub app libraries and a placement store in a temporary folder.

#include "support/temp_dir_fixture.h"

#include <QByteArray>
#include <QFile>
#include <QSettings>

#include <memory>

namespace orvane::test {

/// The stub app library: exports the entry and builds a hidden root window.
inline QString stubAppPath()
{
    return QStringLiteral(ORVANE_STUB_APP);
}

/// A library without the entry.
inline QString stubWithoutEntryPath()
{
    return QStringLiteral(ORVANE_STUB_NO_ENTRY);
}

/// Makes the stub app build its root view from `qml` while this object lives.
class StubRootQml
{
public:
    explicit StubRootQml(const QByteArray &qml) { qputenv("ORVANE_STUB_ROOT_QML", qml); }
    ~StubRootQml() { qunsetenv("ORVANE_STUB_ROOT_QML"); }
    StubRootQml(const StubRootQml &) = delete;
    StubRootQml &operator=(const StubRootQml &) = delete;
};

/// A test with the window placement kept in an INI file of its own temporary folder.
class PlacementStoreTest : public TempDirTest
{
protected:
    /// The INI file's path.
    QString iniPath() const { return path(m_iniName); }

    /// Switches to another INI file of the folder. QSettings caches files by path, so a table
    /// of stored texts uses one file per row.
    void useIni(const QString &name) { m_iniName = name; }

    /// Replaces the INI file's text, as another run (or a user's editor) would have left it.
    void writeIni(const QByteArray &text)
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    /// A fresh view of the INI file.
    std::unique_ptr<QSettings> settings() const
    {
        return std::make_unique<QSettings>(iniPath(), QSettings::IniFormat);
    }

private:
    QString m_iniName = QStringLiteral("orvane.ini");
};

} // namespace orvane::test
