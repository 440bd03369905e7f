#pragma once

// The recording badge on the application's taskbar entry, drawn by the host.

#include <QCoroTask>
#include <QString>

namespace orvane {

class TaskbarService
{
public:
    TaskbarService() = delete;

    /// The host channel that draws the badge.
    static QString channelName() { return QStringLiteral("app.orvane/taskbar"); }

    /// Asks the host to show (true) or remove (false) the recording badge and waits for its
    /// answer. Never throws: without a host the badge simply does not change.
    static QCoro::Task<void> setRecording(bool on);
};

} // namespace orvane
