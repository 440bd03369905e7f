/*
 * Finds the app's own side libraries relative to the module this code was loaded from, and keeps
 * one open QLibrary per file name in a table shared by all threads.
 */
#include "platform/libraries/side_library.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <dlfcn.h>

#include <memory>
#include <mutex>

namespace orvane {

namespace {

// The folder of the module (libapp.so, or a test program's library) that holds this code.
QString ownModuleFolder()
{
    Dl_info info{};
    // The function's own address tells the loader which mapped file to name.
    if (dladdr(reinterpret_cast<void *>(&ownModuleFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

QString sideLibraryPath(const char *fileName)
{
    const QString name = QString::fromLatin1(fileName);
    const QDir module(ownModuleFolder());
    // From /x/lib this tries /x/lib/name, then /x/data/name.
    for (const QString &candidate : {module.filePath(name), module.filePath(QStringLiteral("../data/") + name)}) {
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    }
    return name;
}

QLibrary *openSideLibrary(const char *fileName, QString *error)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<QLibrary>> opened;
    // Held across the load, so two first callers cannot both open the library.
    const std::lock_guard lock(mutex);
    const QString name = QString::fromLatin1(fileName);
    if (const auto found = opened.constFind(name); found != opened.constEnd())
        return found->get();
    auto library = std::make_shared<QLibrary>(sideLibraryPath(fileName));
    if (!library->load()) {
        if (error)
            *error = library->errorString();
        return nullptr;
    }
    // Entries are not removed, which keeps the returned raw pointer valid.
    opened.insert(name, library);
    return library.get();
}

} // namespace orvane
