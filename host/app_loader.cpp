#include "app_loader.h"

#include "entry/app_entry.h"

#include <QCoreApplication>

namespace orvane {

QString AppLoader::defaultLibraryPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/libapp.so");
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
