#pragma once

// The print window's page: it shows the job's page and nothing else. It opens no windows and
// follows no links; the only navigation it makes is the one to the job's page.

#include <QUrl>
#include <QWebEnginePage>

namespace orvane {

class PrintWebPage : public QWebEnginePage
{
public:
    /// A page of `profile` that may load `pageUrl` only.
    PrintWebPage(QWebEngineProfile *profile, QUrl pageUrl, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QUrl m_pageUrl;
};

} // namespace orvane
