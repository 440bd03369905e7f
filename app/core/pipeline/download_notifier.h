#pragma once

// The desktop notification of one model download, with the texts start-up configured
// (DownloadNotifications::current()): the running notification with its progress while the file
// streams, replaced at the end by the completion or the failure notification, and withdrawn when
// the user cancels. A kind of notification whose text is not configured is not shown.
//
//   DownloadNotifier notifier(group, u"ggml-base.bin"_s);
//   notifier.progress(received, total);   // per chunk; the desktop sees whole-percent steps
//   notifier.finished();                   // or failed() / cancelled()
//
// Notifications go to org.freedesktop.Notifications on the session bus without waiting for it;
// nothing here throws, and without a notification service nothing shows.

#include "core/pipeline/download_notifications.h"

#include <QString>

#include <memory>

namespace orvane {

class DownloadNotifier
{
public:
    /// A notifier for the download of `fileName` in `group` (empty: no group).
    DownloadNotifier(const QString &group, QString fileName);
    ~DownloadNotifier();
    DownloadNotifier(const DownloadNotifier &) = delete;
    DownloadNotifier &operator=(const DownloadNotifier &) = delete;

    /// `received` bytes of `total` (0 when unknown) have arrived. The notification changes when
    /// the whole percent changes, or once a second when the total is unknown.
    void progress(qint64 received, qint64 total);
    /// The file is in place.
    void finished();
    /// The download failed.
    void failed();
    /// The user cancelled: the running notification goes away and nothing replaces it.
    void cancelled();

    struct Channel;

private:
    void showRunning(const QString &progressText, int percent);

    DownloadNotificationConfig m_config;
    QString m_fileName;
    std::shared_ptr<Channel> m_channel;
    int m_lastPercent = -1;
    qint64 m_lastShownMicros = 0;
    bool m_ended = false;
};

} // namespace orvane
