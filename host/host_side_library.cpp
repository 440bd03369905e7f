/*
 * Looks for a library in three folders given relative to the program's own.
 */
#include "host_side_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orvane {

QString HostSideLibraryPath(const char *fileName)
{
    const QString name = QString::fromLatin1(fileName);
    const QDir program(QCoreApplication::applicationDirPath());
    // The first candidate that exists wins. For a program in /opt/x/bin that is /opt/x/lib/orvane/
    // first, then /opt/x/bin/data/, then /opt/x/data/.
    for (const QString &candidate : {program.filePath(QStringLiteral("../lib/orvane/") + name),
             program.filePath(QStringLiteral("data/") + name), program.filePath(QStringLiteral("../data/") + name)}) {
        if (QFileInfo::exists(candidate))
            return QFileInfo(candidate).canonicalFilePath();
    }
    return name;
}

} // namespace orvane
