#pragma once

// What the desktop shows while model files download: one notification per download, with its
// texts set here for all downloads and for the speech-model group. Start-up configures it once;
// the model downloader reads it when it posts its desktop notifications (D-Bus
// org.freedesktop.Notifications).
//
// Bodies may hold the placeholders {filename} and {progress}, which the downloader fills in.

#include <QString>

#include <map>
#include <optional>

namespace orvane {

/// One notification's title and body.
struct NotificationText {
    QString title;
    QString body;

    bool operator==(const NotificationText &) const = default;
};

/// The notifications of one kind of download; an absent text shows no notification.
struct DownloadNotificationConfig {
    std::optional<NotificationText> running;
    std::optional<NotificationText> complete;
    std::optional<NotificationText> error;
    std::optional<NotificationText> paused;
    std::optional<NotificationText> canceled;
    /// The running notification shows a progress bar.
    bool progressBar = false;
    /// Activating the notification opens the downloaded file.
    bool tapOpensFile = false;
    /// The id that groups the notifications; empty for none.
    QString groupNotificationId;

    bool operator==(const DownloadNotificationConfig &) const = default;
};

/// The download group of the speech-model files.
inline constexpr char16_t kWhisperDownloadGroup[] = u"orvane_whisper";

struct DownloadNotifications {
    /// For every download.
    DownloadNotificationConfig all;
    /// For the downloads of a group, in place of `all`.
    std::map<QString, DownloadNotificationConfig> groups;
    /// Downloads larger than this many bytes run as a foreground task; 0 runs every download so.
    qint64 runInForegroundIfLargerThan = 0;

    /// The configuration of a download in `group` (empty for none).
    const DownloadNotificationConfig &forGroup(const QString &group) const;

    /// The app's texts.
    static DownloadNotifications orvane();

    /// Makes `notifications` the configuration in force.
    static void configure(DownloadNotifications notifications);
    /// The configuration in force; nothing is shown until start-up configured one.
    static const DownloadNotifications &current();

    bool operator==(const DownloadNotifications &) const = default;
};

/// `text` with {filename} and {progress} replaced.
QString fillDownloadText(const QString &text, const QString &fileName, const QString &progress);

} // namespace orvane
