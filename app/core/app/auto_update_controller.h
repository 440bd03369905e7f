#pragma once

// In-place updates of a directly downloaded package, for the whole run. After the first frame
// `start` clears stale update folders and, on such a package, asks the release host whether a
// newer package exists; the library's AutoUpdateBanner then offers "Restart to update", which has
// the host install the package (it restarts the app). When the host cannot, the banner offers a
// manual download. Every other kind of copy stays idle: portable copies hear of releases through
// the update nudge, store copies from the store.
//
//   auto &updates = container.notifier(autoUpdateControllerProvider);
//   runDetached(updates.start());                       // once per run; later calls return at once
//   if (co_await confirmUpdateInterruption(container))  // warns about a recording, processing, editor
//       co_await updates.restartToUpdate();
//
// Only https package and download addresses from the manifest are installed or opened.

#include "core/app/update_service.h"
#include "features/capture/capture_stage.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orvane {

/// Where the banner stands, in this order.
enum class AutoUpdatePhase {
    /// Nothing to show.
    idle,
    /// A newer package is ready to be installed.
    readyRestart,
    /// The host is installing it.
    installing,
    /// Installing in place failed; a manual download is offered.
    available,
};

struct AutoUpdateState {
    AutoUpdatePhase phase = AutoUpdatePhase::idle;
    std::optional<QString> version;
    std::optional<QString> url;
    std::optional<QString> msixUrl;

    /// The same release in `next` phase.
    AutoUpdateState withPhase(AutoUpdatePhase next) const
    {
        AutoUpdateState copy = *this;
        copy.phase = next;
        return copy;
    }
    bool operator==(const AutoUpdateState &) const = default;
};

/// What an update would cut short, in this order.
enum class UpdateInterruptionRisk { recording, processing, editing, none };

/// The risk for the capture `stage` and the number of open editors.
UpdateInterruptionRisk updateInterruptionRisk(CaptureStage stage, int openEditors);

/// The title and message of the warning for `risk` (empty for none).
struct UpdateInterruptionText {
    QString title;
    QString message;
};
UpdateInterruptionText updateInterruptionText(UpdateInterruptionRisk risk);

/// True when an update may go ahead now: nothing at risk, or the user confirmed the warning
/// ("Update anyway"). Reads the capture stage and the open editors without watching them.
QCoro::Task<bool> confirmUpdateInterruption(ProviderContainer &container);

/// The system's temporary folder.
QString defaultUpdateStagingParent();
/// The folder in which stale "orvane-update-" folders are looked for: the system's temporary
/// folder; tests point it elsewhere.
inline const auto updateStagingParentProvider
    = Provider<QString>(QStringLiteral("updateStagingParent"), [](Ref &) { return defaultUpdateStagingParent(); });

class AutoUpdateController : public Notifier<AutoUpdateState>, public std::enable_shared_from_this<AutoUpdateController>
{
public:
    /// The host channel that installs packages.
    static QString channelName() { return QStringLiteral("app.orvane/updater"); }

    AutoUpdateState build(Ref &ref) override;

    /// Runs once per run (later calls return at once): clears stale update folders, then on a
    /// directly downloaded package checks for a newer one.
    QCoro::Task<void> start();
    /// The about page's own check, already confirmed: a result with a package address moves to
    /// readyRestart and installs; any other result changes nothing.
    QCoro::Task<void> applyManualCheck(UpdateResult result);
    /// Has the host install the package; back to available when it cannot.
    QCoro::Task<void> restartToUpdate();
    /// Opens the package address, else the download address, in the browser; nothing when
    /// neither is an https address. False when the browser could not be asked.
    QCoro::Task<bool> openDownload();
    /// Back to idle for the rest of the run (start does not check again).
    void dismiss();

    /// Deletes every folder directly in `parent` whose name begins "orvane-update-", with its
    /// contents; links and folders of other users are left alone, a folder that cannot be deleted
    /// is skipped, and a listing that fails ends the clean-up. Reports nothing.
    static void cleanStaleStaging(const QString &parent);

private:
    bool m_started = false;
};

/// The update controller, for the whole run.
inline const auto autoUpdateControllerProvider
    = NotifierProvider<AutoUpdateController>(QStringLiteral("autoUpdateController"));

} // namespace orvane
