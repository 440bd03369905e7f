#pragma once

// Tells the host that a recording runs, is paused or has stopped, and passes the host's recording
// actions (from a notification or a media control) back to the application. A host without a
// recording handler is normal: the calls are sent and that failure is ignored.

#include <QCoroTask>
#include <QString>

#include <functional>

namespace orvane {

class RecordingService
{
public:
    RecordingService() = delete;

    /// The host channel of the recording state.
    static QString channelName() { return QStringLiteral("app.orvane/recording"); }

    /// Brings the running capture to the front; set by the application root while it exists.
    static inline std::function<void()> onOpenCapture;
    /// Receives the host's recording actions ("pause", "resume", "stop"); set by the capture
    /// controller before it starts a recording and cleared when the controller goes away.
    static inline std::function<void(const QString &action)> onAction;

    /// Installs the handler of the host's calls when needed, then announces a running recording.
    /// A host that does not handle the call is ignored; any other failure is thrown.
    static QCoro::Task<void> start();
    /// Announces a pause or a resume with the elapsed recording time. Never throws.
    static QCoro::Task<void> update(int elapsedMs, bool paused);
    /// Announces that the recording stopped or was cancelled. Never throws.
    static QCoro::Task<void> stop();

    /// Installs, once per process, the handler of the host's calls on the recording channel. Does
    /// nothing while no host messenger is installed.
    static void ensureHandler();
    /// Whether that handler is installed.
    static bool handlerInstalled();

    /// Removes the handler and both hooks, so that a test can start over.
    static void resetForTesting();
};

} // namespace orvane
