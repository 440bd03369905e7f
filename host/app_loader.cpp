#include "app_loader.h"

#include "entry/app_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orvane {

QString AppLoader::defaultLibraryPath()
{
    // An installed copy keeps the app in <prefix>/lib/orvane beside <prefix>/bin; a build tree keeps
    // it in the program's data folder.
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString installed = QDir::cleanPath(programDir.filePath(QStringLiteral("../lib/orvane/libapp.so")));
    if (QFileInfo::exists(installed))
        return installed;
    return programDir.filePath(QStringLiteral("data/libapp.so"));
}

int AppLoader::start(const QString &libraryPath, QQmlApplicationEngine *engine, BinaryMessenger *messenger)
{
    m_library.setFileName(libraryPath);
    if (!m_library.load()) {
        m_error = m_library.errorString();
        return -1;
    }
    auto entry = reinterpret_cast<OrvaneAppEntry>(m_library.resolve(ORVANE_APP_ENTRY_NAME));
    if (!entry) {
        m_error = m_library.errorString();
        return -1;
    }
    return entry(engine, messenger);
}

} // namespace orvane
