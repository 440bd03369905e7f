#pragma once

// Tells the host that a capture is being processed on the device, and whether to keep the screen
// awake meanwhile. Every call is best effort: a missing or failing host never fails a capture.

#include <QCoroTask>
#include <QString>

namespace orvane {

class ProcessingService
{
public:
    ProcessingService() = delete;

    /// The host channel of the processing state.
    static QString channelName() { return QStringLiteral("app.orvane/processing"); }
    /// The title the host may show while a capture is processed.
    static QString title() { return QStringLiteral("Creating your note\u2026"); }
    /// The text under that title.
    static QString body() { return QStringLiteral("Transcribing and organizing on-device."); }

    /// Announces that processing on the device starts. Never throws.
    static QCoro::Task<void> start();
    /// Announces that processing has ended, however it ended. Never throws.
    static QCoro::Task<void> stop();
    /// Keeps the display and the system awake (true) or lets them sleep again (false). Never throws.
    static QCoro::Task<void> keepScreenOn(bool on);
};

} // namespace orvane
