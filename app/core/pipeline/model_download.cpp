/*
 * Fetches a file over HTTP into a temporary neighbour of its destination and moves it into place
 * at the end. streamDownload is the outer layer, which turns the outcome into a desktop
 * notification and passes errors on; streamDownloadFile does the transfer and cleans up after
 * itself. The two share the notifier, and the caller keeps a copy of the cancel token to stop the
 * loop between chunks.
 */
#include "core/pipeline/model_download.h"

#include "core/pipeline/delete_later.h"
#include "core/pipeline/download_notifier.h"
#include "core/pipeline/model_exceptions.h"
#include "core/pipeline/reply_activity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {
// Reads are capped so that progress and cancellation see the body in pieces, and Qt's buffer is
// capped so that a slow disk holds back the network instead of filling memory.
constexpr qint64 kChunkBytes = 1 << 20;
// 4 MiB, room for four full reads of kChunkBytes.
constexpr qint64 kReplyBufferBytes = 4 << 20;

// The download itself; streamDownload wraps it with the desktop notifications.
QCoro::Task<void> streamDownloadFile(QString destination, DownloadProgress onProgress, QString url,
                                     DownloadCancelToken cancel, QNetworkAccessManager *client,
                                     DownloadNotifier &notifier);

QString fileError(const QString &what, const QFile &file)
{
    return QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(file.fileName()),
                                           file.errorString());
}
} // namespace

// The flag is a plain bool with no locking, so cancel() belongs on the thread that runs the
// download.
DownloadCancelToken::DownloadCancelToken()
    : m_cancelled(std::make_shared<bool>(false))
{
}

void DownloadCancelToken::cancel()
{
    *m_cancelled = true;
}

bool DownloadCancelToken::isCancelled() const
{
    return *m_cancelled;
}

QCoro::Task<void> streamDownload(QString destination, DownloadProgress onProgress, QString url,
                                 DownloadCancelToken cancel, QNetworkAccessManager *client, QString notificationGroup)
{
    DownloadNotifier notifier(notificationGroup, QFileInfo(destination).fileName());
    try {
        auto downloading = streamDownloadFile(destination, onProgress, url, cancel, client, notifier);
        co_await downloading;
    } catch (const DownloadCancelledException &) {
        // This handler must stay ahead of the general one, or a cancellation would be announced as
        // a failure.
        notifier.cancelled();
        throw;
    } catch (...) {
        notifier.failed();
        throw;
    }
    // Reached only once the file has its final name. The 1.0 that follows is the sole progress
    // report when the content length was unknown.
    notifier.finished();
    if (onProgress)
        onProgress(1.0);
}

namespace {

QCoro::Task<void> streamDownloadFile(QString destination, DownloadProgress onProgress, QString url,
                                     DownloadCancelToken cancel, QNetworkAccessManager *client,
                                     DownloadNotifier &notifier)
{
    // Declared before the reply so that it is released after it: a reply depends on the manager
    // that made it.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> ownClient;
    if (!client) {
        ownClient.reset(new QNetworkAccessManager);
        client = ownClient.get();
    }
    // Stops here before a request is sent or a file is touched.
    if (cancel.isCancelled())
        throw DownloadCancelledException();

    std::unique_ptr<QNetworkReply, DeleteLater> reply(client->get(QNetworkRequest(QUrl(url))));
    reply->setReadBufferSize(kReplyBufferBytes);
    const QString partPath = destination + u".part"_s;
    QFile part(partPath);

    try {
        // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
        ReplyActivity headers(reply.get());
        co_await headers;
        // The status is known only once the headers are in, hence the wait before it. An error
        // status throws before the part file is opened, so an error page is never saved as a
        // model.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() >= 400) {
            throw ModelStoreException(QStringLiteral("Download failed (HTTP %1) for %2")
                                          .arg(QString::number(status.toInt()), url),
                                      status.toInt());
        }
        // No status means that no HTTP answer came, so the exception keeps its default httpStatus
        // of 0.
        if (!status.isValid() && reply->error() != QNetworkReply::NoError)
            throw ModelStoreException(reply->errorString());

        // A missing or negative length becomes 0, which stands for "unknown" below and turns off
        // the fraction.
        const qint64 total = std::max<qint64>(
            0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());

        const QString folder = QFileInfo(destination).absolutePath();
        if (!QDir().mkpath(folder))
            throw ModelFileException(u"Could not create the folder "_s
                                     + QDir::toNativeSeparators(folder));
        // Truncate discards what an earlier run may have left: a download starts from the first
        // byte and does not resume.
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ModelFileException(fileError(QStringLiteral("Could not open"), part));

        qint64 received = 0;
        for (;;) {
            // The buffer is emptied before isFinished() is asked, because a finished reply can
            // still hold unread bytes. Testing in the other order would lose the end of the file.
            if (reply->bytesAvailable() == 0) {
                if (reply->isFinished())
                    break;
                ReplyActivity more(reply.get());
                co_await more;
                continue;
            }
            const QByteArray chunk = reply->read(kChunkBytes);
            if (cancel.isCancelled())
                throw DownloadCancelledException();
            // A short count is a failure too, as on a full disk.
            if (part.write(chunk) != chunk.size())
                throw ModelFileException(fileError(QStringLiteral("Could not write"), part));
            received += chunk.size();
            // With a total of 4 MiB, the third full chunk reports 0.75.
            if (total >= 1 && onProgress)
                onProgress(std::clamp(double(received) / double(total), 0.0, 1.0));
            notifier.progress(received, total);
        }
        // A broken connection also ends the loop, so the error must be ruled out before the file
        // is put in place.
        if (reply->error() != QNetworkReply::NoError)
            throw ModelStoreException(reply->errorString());

        // Pushes out QFile's own buffer, so that a late write error shows up before the existing
        // destination is removed.
        if (!part.flush())
            throw ModelFileException(fileError(QStringLiteral("Could not write"), part));
        part.close();
        // QFile's rename does not overwrite, so the old file has to go first.
        if (QFile::exists(destination) && !QFile::remove(destination)) {
            throw ModelFileException(u"Could not replace "_s
                                     + QDir::toNativeSeparators(destination));
        }
        if (!part.rename(destination))
            throw ModelFileException(fileError(QStringLiteral("Could not rename"), part));
    } catch (...) {
        // Cleanup for every failure above, including those before the part file was opened, where
        // close and remove have nothing to do. The file is closed first because Windows refuses to
        // delete an open one.
        if (reply->isRunning())
            reply->abort();
        part.close();
        QFile::remove(partPath);
        throw;
    }
}

} // namespace

} // namespace orvane
