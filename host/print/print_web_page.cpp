#include "print/print_web_page.h"

#include "core/print/print_origin.h"

namespace orvane {

PrintWebPage::PrintWebPage(QWebEngineProfile *profile, QUrl pageUrl, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_pageUrl(std::move(pageUrl))
{
}

bool PrintWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame);
    // A link in the note leads out of the print; so would a script that moves the page.
    if (type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted)
        return false;
    return url.scheme() == QLatin1StringView(kPrintScheme) && url.host() == QLatin1StringView(kPrintHost)
        && url == m_pageUrl;
}

QWebEnginePage *PrintWebPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    return nullptr;
}

} // namespace orvane
