#pragma once

// Streams one model file from the model store to disk. The body goes chunk by chunk into
// "<destination>.part", which is renamed into place only when the whole body has arrived, so a
// partial file never sits under the final name.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace orvane {

/// Cancels a download cooperatively: the download tests it before the request and at each
/// received chunk. Copies share one state.
class DownloadCancelToken
{
public:
    DownloadCancelToken();
    /// Asks the download to stop at its next chunk.
    void cancel();
    /// Whether cancel() was called on this token or a copy of it.
    bool isCancelled() const;

private:
    std::shared_ptr<bool> m_cancelled;
};

/// Receives the downloaded fraction, 0 to 1.
using DownloadProgress = std::function<void(double fraction)>;

/// Downloads `url` to `destination`, replacing any file there, and reports progress per chunk
/// when the store gives a content length, and 1.0 at the end.
/// Fails with DownloadCancelledException ("User cancelled"), ModelStoreException ("Download
/// failed (HTTP n) for <url>" for a status of 400 or more, or a network failure) or
/// ModelFileException; no partial file remains after a failure.
/// `client` is the HTTP client to use; when null the download makes and closes its own.
/// The desktop shows the download's notifications of `notificationGroup` (DownloadNotifier).
QCoro::Task<void> streamDownload(QString destination, DownloadProgress onProgress, QString url,
                                 DownloadCancelToken cancel = {},
                                 QNetworkAccessManager *client = nullptr, QString notificationGroup = {});

} // namespace orvane
