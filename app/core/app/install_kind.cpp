#include "core/app/install_kind.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

InstallKind installKindForExecutable(const QString &executablePath)
{
    const QString path = executablePath.toLower();
    const QString marker = u"\\windowsapps\\"_s;
    const qsizetype at = path.indexOf(marker);
    if (at < 0)
        return InstallKind::portable;
    const qsizetype start = at + marker.size();
    const qsizetype end = path.indexOf(u'\\', start);
    const QString package = path.mid(start, end < 0 ? -1 : end - start);
    return package.startsWith(u"com.quarnby.orvane_"_s) ? InstallKind::msix : InstallKind::msixStore;
}

InstallKind detectInstallKind()
{
    // Without an application object there is no executable path to read; such a process is no
    // package either.
    if (!QCoreApplication::instance())
        return InstallKind::portable;
    return installKindForExecutable(QCoreApplication::applicationFilePath());
}

} // namespace orvane
