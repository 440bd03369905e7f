/*
 * Keeps one process-wide set of download notification texts and hands out the part that applies to
 * a download. Start-up builds the set with orvane() and installs it through configure(); readers
 * then take current().forGroup(group) and pass the chosen body through fillDownloadText().
 */
#include "core/pipeline/download_notifications.h"

namespace orvane {

namespace {

DownloadNotifications &installed()
{
    static DownloadNotifications notifications;
    return notifications;
}

} // namespace

// A group's entry is used whole and never merged with `all`: a text it leaves unset stays unset.
// The reference points into this object, so copy it to keep it past the next configure().
const DownloadNotificationConfig &DownloadNotifications::forGroup(const QString &group) const
{
    const auto it = groups.find(group);
    return it == groups.end() ? all : it->second;
}

DownloadNotifications DownloadNotifications::orvane()
{
    const NotificationText running{QStringLiteral("Downloading AI models"),
                                   QStringLiteral("{filename}  \u00B7  {progress}")};
    const NotificationText failed{QStringLiteral("Download interrupted"), QStringLiteral("Reopen Orvane to resume.")};

    DownloadNotifications n;
    n.all.running = running;
    n.all.complete = NotificationText{QStringLiteral("Models ready"),
                                      QStringLiteral("Orvane can now transcribe on-device.")};
    n.all.error = failed;
    n.all.progressBar = true;
    n.all.tapOpensFile = false;

    // The completion text stays unset here, so a finished file of this group withdraws its running
    // notification instead of announcing that the models are ready.
    DownloadNotificationConfig whisper;
    whisper.running = running;
    whisper.error = failed;
    whisper.progressBar = true;
    whisper.tapOpensFile = false;
    n.groups.emplace(QString::fromUtf16(kWhisperDownloadGroup), whisper);

    n.runInForegroundIfLargerThan = 0;
    return n;
}

void DownloadNotifications::configure(DownloadNotifications notifications)
{
    installed() = std::move(notifications);
}

const DownloadNotifications &DownloadNotifications::current()
{
    return installed();
}

QString fillDownloadText(const QString &text, const QString &fileName, const QString &progress)
{
    // Replaced in one pass, so a file name that holds "{progress}" stays as it is.
    QString out;
    const QString file = QStringLiteral("{filename}");
    const QString prog = QStringLiteral("{progress}");
    qsizetype i = 0;
    while (i < text.size()) {
        // Near the end mid() returns fewer characters, so the comparison fails without a bounds
        // check.
        if (text.mid(i, file.size()) == file) {
            out += fileName;
            i += file.size();
        } else if (text.mid(i, prog.size()) == prog) {
            out += progress;
            i += prog.size();
        } else {
            out += text.at(i++);
        }
    }
    return out;
}

} // namespace orvane
