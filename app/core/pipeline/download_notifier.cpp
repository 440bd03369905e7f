/*
 * Turns the progress and the end of a download into calls to the desktop notification service.
 * progress() thins out the updates and showRunning() builds them, while finished(), failed() and
 * cancelled() end the notification. They share one Channel, which keeps the id of the shown
 * notification and lets one call run at a time. The first ending sets m_ended, and later calls on
 * the notifier are then ignored. Call one of the three endings before dropping the notifier, since
 * the destructor sends nothing.
 */
#include "core/pipeline/download_notifier.h"

#include "core/app/capture_notifications.h"
#include "platform/time/clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLocale>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace orvane {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr qint64 kUnknownTotalIntervalMicros = 1000 * 1000;

} // namespace

// One notification on the bus. Calls go one at a time: each update replaces the notification by
// the id the service gave for the one before, so an update sent before that answer would show a
// second notification. Updates made meanwhile collapse into the latest. Shared with the reply
// handlers, which may run after the notifier is gone.
struct DownloadNotifier::Channel : std::enable_shared_from_this<Channel> {
    // With close set, the other fields are ignored. A timeout of -1 leaves the expiry to the
    // service, and 0 means the notification does not expire.
    struct Update {
        bool close = false;
        QString title;
        QString body;
        QVariantMap hints;
        int timeout = -1;
    };

    // 0 while no notification is known; Notify then creates one instead of replacing one.
    uint id = 0;
    bool inFlight = false;
    std::optional<Update> waiting;

    void send(Update update)
    {
        // If 10% is still in flight when 11%, 12% and the completion arrive, each overwrites the
        // one before, and the completion alone is sent next.
        if (inFlight) {
            waiting = std::move(update);
            return;
        }
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The update is dropped, but inFlight stays false, so the next one tries the bus again.
        if (!bus.isConnected())
            return;
        QDBusMessage message;
        if (update.close) {
            if (id == 0)
                return;
            message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
            message << id;
        } else {
            message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
            // Tapping does nothing: no actions. The names come from the model catalogue, not from
            // the user, and carry no markup.
            message << CaptureNotifications::displayName() << id << QString() << update.title << update.body
                    << QStringList() << update.hints << qint32(update.timeout);
        }
        inFlight = true;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message));
        // The handler holds a reference to the channel, so the id and the waiting update outlive
        // the notifier and a final update can still go out.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                         [self = shared_from_this(), closing = update.close](QDBusPendingCallWatcher *call) {
                             call->deleteLater();
                             // An error reply to Notify leaves the id as it was, so the next
                             // update still names the notification last known.
                             const QDBusMessage reply = call->reply();
                             if (closing) {
                                 self->id = 0;
                             } else if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                                 bool ok = false;
                                 const uint shown = reply.arguments().constFirst().toUInt(&ok);
                                 if (ok && shown != 0)
                                     self->id = shown;
                             }
                             // Cleared before sending again, or send() would put the update
                             // straight back into waiting with no reply left to release it.
                             self->inFlight = false;
                             if (auto next = std::exchange(self->waiting, std::nullopt))
                                 self->send(std::move(*next));
                         });
    }
};

// The configuration is copied, so a later configure() does not change a download under way.
DownloadNotifier::DownloadNotifier(const QString &group, QString fileName)
    : m_config(DownloadNotifications::current().forGroup(group))
    , m_fileName(std::move(fileName))
    , m_channel(std::make_shared<Channel>())
{
}

DownloadNotifier::~DownloadNotifier() = default;

void DownloadNotifier::progress(qint64 received, qint64 total)
{
    if (m_ended || !m_config.running)
        return;
    if (total >= 1) {
        // 1500 of 4000 bytes gives 150000 / 4000 = 37. The clamp holds the value at 100 when more
        // bytes arrive than announced.
        const int percent = int(std::clamp<qint64>(received * 100 / total, 0, 100));
        if (percent == m_lastPercent)
            return;
        m_lastPercent = percent;
        showRunning(QStringLiteral("%1%").arg(percent), percent);
        return;
    }
    const qint64 now = Clock::current().monotonicMicros();
    // 0 marks that nothing was shown yet, so the first call shows at once.
    if (m_lastShownMicros != 0 && now - m_lastShownMicros < kUnknownTotalIntervalMicros)
        return;
    m_lastShownMicros = now;
    // 1572864 bytes read as "1.5 MB" whatever the system locale; -1 leaves out the progress bar.
    showRunning(QLocale::c().formattedDataSize(received, 1, QLocale::DataSizeTraditionalFormat), -1);
}

void DownloadNotifier::showRunning(const QString &progressText, int percent)
{
    Channel::Update update;
    update.title = m_config.running->title;
    update.body = fillDownloadText(m_config.running->body, m_fileName, progressText);
    update.hints = {{QStringLiteral("desktop-entry"), CaptureNotifications::appUserModelId()},
                    {QStringLiteral("suppress-sound"), true}};
    // The progress bar of the services that draw one (GNOME, KDE, Dunst).
    if (m_config.progressBar && percent >= 0)
        update.hints.insert(QStringLiteral("value"), percent);
    // The running notification stays until the download's end replaces it.
    update.timeout = 0;
    m_channel->send(std::move(update));
}

void DownloadNotifier::finished()
{
    if (std::exchange(m_ended, true))
        return;
    if (!m_config.complete) {
        m_channel->send({.close = true});
        return;
    }
    // Sent with the id of the running notification, so it takes that one's place; the -1 timeout
    // hands the expiry back to the service.
    m_channel->send({.close = false,
                     .title = m_config.complete->title,
                     .body = fillDownloadText(m_config.complete->body, m_fileName, QStringLiteral("100%")),
                     .hints = {{QStringLiteral("desktop-entry"), CaptureNotifications::appUserModelId()}},
                     .timeout = -1});
}

void DownloadNotifier::failed()
{
    if (std::exchange(m_ended, true))
        return;
    if (!m_config.error) {
        m_channel->send({.close = true});
        return;
    }
    // No percentage applies to a failed download, so {progress} becomes empty.
    m_channel->send({.close = false,
                     .title = m_config.error->title,
                     .body = fillDownloadText(m_config.error->body, m_fileName, QString()),
                     .hints = {{QStringLiteral("desktop-entry"), CaptureNotifications::appUserModelId()}},
                     .timeout = -1});
}

void DownloadNotifier::cancelled()
{
    if (std::exchange(m_ended, true))
        return;
    // orvane() sets no canceled text, so with its texts a cancel closes the notification.
    if (m_config.canceled) {
        m_channel->send({.close = false,
                         .title = m_config.canceled->title,
                         .body = fillDownloadText(m_config.canceled->body, m_fileName, QString()),
                         .hints = {{QStringLiteral("desktop-entry"), CaptureNotifications::appUserModelId()}},
                         .timeout = -1});
        return;
    }
    m_channel->send({.close = true});
}

} // namespace orvane
