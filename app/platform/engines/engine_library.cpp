#include "platform/engines/engine_library.h"

#include "platform/engines/cpu_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

#include <array>
#include <mutex>

namespace orvane {

namespace {

std::mutex &openMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::array<EngineLibrary *, 2> &opened()
{
    static std::array<EngineLibrary *, 2> libraries{};
    return libraries;
}

QString engineName(EngineKind kind)
{
    return kind == EngineKind::whisper ? QStringLiteral("speech engine") : QStringLiteral("language-model engine");
}

// The folder of the module (libapp.so, or a test executable) that holds this code.
QString ownModuleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownModuleFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

EngineLibrary::EngineLibrary(EngineKind kind, void *handle)
    : m_kind(kind)
    , m_handle(handle)
{
}

QString EngineLibrary::fileName(EngineKind kind)
{
    return kind == EngineKind::whisper ? QStringLiteral("liborvane_whisper.so") : QStringLiteral("liborvane_llama.so");
}

bool EngineLibrary::isLoaded(EngineKind kind)
{
    const QByteArray name = fileName(kind).toLocal8Bit();
    void *handle = dlopen(name.constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle); // drops only the reference RTLD_NOLOAD took
    return true;
}

const EngineLibrary &EngineLibrary::get(EngineKind kind)
{
    const std::lock_guard lock(openMutex());
    EngineLibrary *&slot = opened()[kind == EngineKind::whisper ? 0 : 1];
    if (slot)
        return *slot;
    // Checked before anything of the engine is mapped: its initialisers may already use AVX2.
    if (!engineCpuFeatures().runsEngines())
        throw EngineUnavailableException(QString::fromUtf16(kCpuLacksAvx2Message));

    // Beside libapp.so (the data folder), or in the data folder beside the folder of a program
    // that holds the app's code itself (the tests); else wherever the dynamic loader looks. The
    // path is spelled out because a sanitizer's dlopen hides the caller's own library path.
    const QString name = fileName(kind);
    const QDir module(ownModuleFolder());
    QString path = name;
    for (const QString &candidate : {module.filePath(name), module.filePath(QStringLiteral("../data/") + name)}) {
        if (QFileInfo::exists(candidate)) {
            path = QFileInfo(candidate).canonicalFilePath();
            break;
        }
    }
    const QByteArray encoded = QFile::encodeName(path);
    void *handle = dlopen(encoded.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        const QString reason = QString::fromLocal8Bit(error ? error : "unknown error");
        throw EngineUnavailableException(
            QStringLiteral("The %1 could not be loaded: %2").arg(engineName(kind), reason));
    }
    // Kept for the life of the process (see the header).
    slot = new EngineLibrary(kind, handle);
    return *slot;
}

void *EngineLibrary::symbol(const char *name) const
{
    void *address = dlsym(m_handle, name);
    if (!address) {
        throw EngineUnavailableException(QStringLiteral("The %1 has no function %2.")
                                             .arg(engineName(m_kind), QString::fromLatin1(name)));
    }
    return address;
}

} // namespace orvane
