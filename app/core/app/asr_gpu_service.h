#pragma once

// The graphics processors that speech recognition can use, as the host lists them, and the
// choice handed to the host before each recogniser is created (the host turns it into the
// environment the speech library reads).

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace orvane {

/// One graphics processor usable for speech recognition.
struct AsrGpu {
    /// The Vulkan physical-device index; stored as the `asrGpuDevice` setting when chosen.
    int index = 0;
    /// The device name.
    QString name = QStringLiteral("GPU");
    /// "discrete" or "integrated".
    QString type = QStringLiteral("discrete");

    bool operator==(const AsrGpu &) const = default;
};

class AsrGpuService
{
public:
    AsrGpuService() = delete;

    /// The host channel of the GPU choice.
    static QString channelName() { return QStringLiteral("app.orvane/asr_gpu"); }

    /// Tells the host whether the next recogniser uses the GPU and which device (none: let the
    /// library choose), and waits for it. Failures are ignored: recognition then runs under
    /// whatever the environment already says.
    static QCoro::Task<void> configure(std::optional<int> device, bool useGpu);
    /// The GPUs the host finds; empty when it answers nothing or fails in any way. Never throws.
    static QCoro::Task<QList<AsrGpu>> enumerate();

    /// The GPUs in a host answer; entries that are not maps are skipped. Throws
    /// ChannelValueException for an answer that is not a list or an entry field of the wrong kind.
    static QList<AsrGpu> parse(const QVariant &answer);
};

/// The GPUs for speech recognition, listed once per run at the first read.
inline const auto asrGpusProvider = FutureProvider<QList<AsrGpu>>(
    QStringLiteral("asrGpus"), [](Ref &) { return AsrGpuService::enumerate(); });

} // namespace orvane
