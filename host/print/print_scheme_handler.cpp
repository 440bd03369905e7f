/*
 * Answers the page's requests with files from the job's folder. requestStarted hands the address
 * of each GET request to ResolvePrintRequest, and refuses the request when no file comes back.
 */
#include "print/print_scheme_handler.h"

#include "core/print/print_origin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineUrlRequestJob>

namespace orvane {

namespace {

QByteArray mimeTypeOf(const QString &path)
{
    // Only the part after the last dot counts, in any case: "photo.JPG" is sent as image/jpeg.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"html")
        return "text/html";
    if (extension == u"png")
        return "image/png";
    if (extension == u"jpg" || extension == u"jpeg")
        return "image/jpeg";
    if (extension == u"gif")
        return "image/gif";
    if (extension == u"webp")
        return "image/webp";
    return "application/octet-stream";
}

} // namespace

std::optional<QString> ResolvePrintRequest(const QString &root, const QUrl &url)
{
    // A port of -1 means the address names none.
    if (!url.isValid() || url.scheme() != QLatin1StringView(kPrintScheme)
        || url.host() != QLatin1StringView(kPrintHost) || !url.userInfo().isEmpty() || url.port() != -1)
        return std::nullopt;
    // Decoded first, so "/a/%2e%2e/b" reaches the segment check as "/a/../b" and is refused.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/') || path.size() < 2 || path.contains(u'\\') || path.contains(QChar(0)))
        return std::nullopt;
    for (const QString &segment : path.mid(1).split(u'/')) {
        // Empty segments also rule out "/a//b" and a trailing slash as in "/a/".
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return std::nullopt;
    }
    // Empty when the folder does not exist.
    const QString folder = QFileInfo(root).canonicalFilePath();
    if (folder.isEmpty())
        return std::nullopt;
    // Links are resolved before the check, so one inside the folder cannot lead out of it.
    const QFileInfo target(folder + path);
    const QString file = target.canonicalFilePath();
    // The added slash matters: "/tmp/job2/x" starts with "/tmp/job", but not with "/tmp/job/".
    if (file.isEmpty() || !file.startsWith(folder + u'/') || !QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

PrintSchemeHandler::PrintSchemeHandler(QString root, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_root(std::move(root))
{
}

void PrintSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const std::optional<QString> file = ResolvePrintRequest(m_root, job->requestUrl());
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The engine reads the file on its own thread; the job owns it.
    auto *device = new QFile(*file, job);
    // The file exists but cannot be read, so the page gets "not found" here rather than a refusal.
    if (!device->open(QIODevice::ReadOnly)) {
        delete device;
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    job->reply(mimeTypeOf(*file), device);
}

} // namespace orvane
