#pragma once

#include <QLibrary>
#include <QString>

class QQmlApplicationEngine;
namespace orvane {
class BinaryMessenger;

/// Loads the application library and calls its exported entry.
class AppLoader
{
public:
    /// Path of the app library: ../lib/orvane/libapp.so from the running executable's folder when
    /// it exists (an installed copy), else data/libapp.so beside the executable.
    static QString defaultLibraryPath();

    /// Loads `libraryPath` and calls its entry. Returns the entry's result, or -1 when the
    /// library or its entry cannot be found; `errorString()` then says why.
    int start(const QString &libraryPath, QQmlApplicationEngine *engine, BinaryMessenger *messenger);
    QString errorString() const { return m_error; }

private:
    QLibrary m_library;
    QString m_error;
};

} // namespace orvane
