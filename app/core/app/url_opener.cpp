/*
 * Hands addresses to the desktop and tests text for https.
 */
#include "core/app/url_opener.h"

#include <QDesktopServices>

namespace orvane {

bool openUrlOnDesktop(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool isHttpsAddress(const QString &text)
{
    // Strict parsing refuses malformed text instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty();
}

} // namespace orvane
