#pragma once

// Three small flags around GPU speech recognition: a GPU transcription has run in this process
// (after which a new device choice needs a restart), such a restart is pending, and the one-time
// GPU hint was shown.

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace orvane {

class Preferences;

/// True from the first transcription on the GPU until the process ends.
class AsrGpuLockedController : public Notifier<bool>
{
public:
    /// Starts false in every run.
    bool build(Ref &ref) override;
    /// Records that a transcription ran on the GPU.
    void markLocked();
};

/// True once the GPU device was changed after a GPU transcription; only a restart clears it.
class AsrGpuRestartPendingController : public Notifier<bool>
{
public:
    /// Starts false in every run.
    bool build(Ref &ref) override;
    /// Records that the device change waits for a restart; returns true.
    bool set();
};

/// Whether the one-time GPU hint was shown; remembered across runs under `asr_cpu_gpu_hint_seen`.
class AsrGpuHintController : public Notifier<bool>
{
public:
    /// Gives the preference store once it is open (null or a throw: it cannot be read). The store
    /// must outlive the controller's calls.
    using PreferencesSource = std::function<QCoro::Task<Preferences *>()>;

    /// The preference key of the flag.
    static QString key() { return QStringLiteral("asr_cpu_gpu_hint_seen"); }

    explicit AsrGpuHintController(PreferencesSource source);

    /// Starts false in every run; the stored flag is read by wasShown.
    bool build(Ref &ref) override;
    /// Whether the hint was shown in an earlier run or this one. True when the store cannot be
    /// read, so that a broken store never shows the hint again and again.
    QCoro::Task<bool> wasShown();
    /// Marks the hint shown, then stores that; a failed write is ignored.
    QCoro::Task<void> markShown();

private:
    PreferencesSource m_source;
};

/// See AsrGpuLockedController.
inline const auto asrGpuLockedProvider = NotifierProvider<AsrGpuLockedController>(QStringLiteral("asrGpuLocked"));
/// See AsrGpuRestartPendingController.
inline const auto asrGpuRestartPendingProvider =
    NotifierProvider<AsrGpuRestartPendingController>(QStringLiteral("asrGpuRestartPending"));
/// See AsrGpuHintController. Without an override it has no preference store: the hint then
/// counts as shown. The application root overrides it with the app's store.
inline const auto asrGpuHintProvider = NotifierProvider<AsrGpuHintController>(
    QStringLiteral("asrGpuHint"), [] { return std::make_shared<AsrGpuHintController>(nullptr); });

} // namespace orvane
