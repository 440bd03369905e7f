/*
 * Joins QSysInfo's product name with the kernel type and version in parentheses.
 */
#include "core/app/os_version.h"

#include <QSysInfo>

namespace orvane {

QString operatingSystemVersion()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + u' '
        + QSysInfo::kernelVersion() + u')';
}

} // namespace orvane
