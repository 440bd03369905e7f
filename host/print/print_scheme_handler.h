#pragma once

// Serves one print job's folder to the print window at the print origin
// (`orvane-print://job/<path>`). Only plain files inside the folder are answered: "..", links or
// anything else that leads outside it, and other hosts, are refused without touching the file.

#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

namespace orvane {

/// The file inside `root` that `url` names, as a canonical path; none when the URL is not of the
/// print origin, its path has a "." or ".." segment (also percent-encoded), or what it names is no
/// regular file inside `root` once links are resolved.
std::optional<QString> ResolvePrintRequest(const QString &root, const QUrl &url);

class PrintSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    /// Serves the folder `root`.
    explicit PrintSchemeHandler(QString root, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString m_root;
};

} // namespace orvane
