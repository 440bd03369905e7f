/*
 * Sets three process-wide Qt names, so code that reads them before this call gets Qt's defaults.
 */
#include "app_identity.h"

#include <QGuiApplication>

namespace orvane {

void SetApplicationIdentity()
{
    QGuiApplication::setApplicationName(QStringLiteral("Orvane"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quarnby"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntryId));
}

} // namespace orvane
