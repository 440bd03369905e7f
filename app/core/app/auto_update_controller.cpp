/*
 * Finds an update, offers it and hands its package address to the host for installation. start
 * checks once on its own, while applyManualCheck takes a finished result and goes straight to the
 * restart; both publish the addresses in the state, from which restartToUpdate and openDownload
 * read them. Only HTTPS addresses get through to the host or the URL opener. The question about
 * interrupted work stands apart: restartToUpdate does not ask it itself.
 */
#include "core/app/auto_update_controller.h"

#include "core/app/host_call.h"
#include "core/app/url_opener.h"
#include "core/widgets/prompts.h"
#include "features/capture/capture_providers.h"
#include "router/pane_state.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <unistd.h>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QString> httpsOnly(const std::optional<QString> &address)
{
    if (address && isHttpsAddress(*address))
        return address;
    return std::nullopt;
}

} // namespace

// The order ranks the risks, and only the first match is reported: a recording with two open
// editors gives the recording warning.
UpdateInterruptionRisk updateInterruptionRisk(CaptureStage stage, int openEditors)
{
    if (stage == CaptureStage::recording)
        return UpdateInterruptionRisk::recording;
    if (stageIsProcessing(stage))
        return UpdateInterruptionRisk::processing;
    if (openEditors > 0)
        return UpdateInterruptionRisk::editing;
    return UpdateInterruptionRisk::none;
}

UpdateInterruptionText updateInterruptionText(UpdateInterruptionRisk risk)
{
    switch (risk) {
    case UpdateInterruptionRisk::recording:
        return {u"Recording in progress"_s,
                u"Updating restarts Orvane, which will stop the recording \u2014 audio captured so far may be lost."_s};
    case UpdateInterruptionRisk::processing:
        return {u"A note is still processing"_s,
                u"Orvane is still turning a capture into a note. Updating restarts the app, and the note may be lost or "
                u"incomplete."_s};
    case UpdateInterruptionRisk::editing:
        return {u"A note is open for editing"_s,
                u"Updating restarts Orvane \u2014 unsaved changes in the open editor will be lost."_s};
    case UpdateInterruptionRisk::none:
        break;
    }
    return {};
}

// Stage and editor count are read once, before the prompt, so work that starts while it is open
// does not change the question. With no risk nobody is asked and the answer is true.
QCoro::Task<bool> confirmUpdateInterruption(ProviderContainer &container)
{
    const CaptureStage stage = container.read(captureControllerProvider).stage;
    const int editors = container.read(openEditorsProvider);
    const UpdateInterruptionRisk risk = updateInterruptionRisk(stage, editors);
    if (risk == UpdateInterruptionRisk::none)
        co_return true;
    const UpdateInterruptionText text = updateInterruptionText(risk);
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->confirm(ConfirmPrompt{
        .message = text.message,
        .confirmLabel = u"Update anyway"_s,
        .title = text.title,
        .cancelLabel = u"Cancel"_s,
        .destructive = true,
    });
    const std::optional<bool> answer = co_await asking;
    // A prompt closed without an answer counts as a refusal.
    co_return answer.value_or(false);
}

QString defaultUpdateStagingParent()
{
    return QDir::tempPath();
}

AutoUpdateState AutoUpdateController::build(Ref &)
{
    return {};
}

void AutoUpdateController::cleanStaleStaging(const QString &parent)
{
    const QDir folder(parent);
    // An empty path must stop here, because QDir would take it as the current directory and the
    // clean-up would run there.
    if (parent.isEmpty() || !folder.exists())
        return;
    // The temporary folder is shared with every account of the machine: only real folders of our
    // own are ours to delete, never a link someone put there under the expected name.
    const QFileInfoList entries = folder.entryInfoList({u"orvane-update-*"_s},
                                                       QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isDir() || entry.ownerId() != uint(::geteuid()))
            continue;
        // QDir matches name filters without regard to case by default; this check accepts only the
        // exact lower-case prefix.
        if (!entry.fileName().startsWith(u"orvane-update-"_s))
            continue;
        QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

QCoro::Task<void> AutoUpdateController::start()
{
    if (m_started)
        co_return;
    // Set before the first wait, so a second call during the check returns at once. It is never
    // cleared here, even when the check finds nothing.
    m_started = true;
    // Keeps the controller alive while the coroutine is suspended, since its members are used
    // again afterwards.
    const std::shared_ptr<AutoUpdateController> self = shared_from_this();
    cleanStaleStaging(ref().read(updateStagingParentProvider));
    const std::shared_ptr<UpdateService> service = ref().read(updateServiceProvider);
    // Old staging folders are removed for every install kind, but only an MSIX install goes on to
    // look for an update.
    if (service->installKind() != InstallKind::msix)
        co_return;
    auto checking = service->check();
    const UpdateResult result = co_await checking;
    // The provider may have been disposed of during the check, and its state must not be set then.
    if (!mounted() || !result.isAvailable())
        co_return;
    const std::optional<QString> package = httpsOnly(result.msixUrl);
    if (!package)
        co_return;
    setState(AutoUpdateState{AutoUpdatePhase::readyRestart, result.version, result.url, package});
}

// The result is taken by value, so it stays valid in the coroutine. Only the package address is
// tested here, not isAvailable; that question belongs to the caller.
QCoro::Task<void> AutoUpdateController::applyManualCheck(UpdateResult result)
{
    const std::optional<QString> package = httpsOnly(result.msixUrl);
    if (!package)
        co_return;
    const std::shared_ptr<AutoUpdateController> self = shared_from_this();
    setState(AutoUpdateState{AutoUpdatePhase::readyRestart, result.version, result.url, package});
    auto restarting = restartToUpdate();
    co_await restarting;
}

QCoro::Task<void> AutoUpdateController::restartToUpdate()
{
    // Checked before the phase changes, so a state without a usable package stays as it is instead
    // of showing an installation that never begins.
    const std::optional<QString> package = httpsOnly(state().msixUrl);
    if (!package)
        co_return;
    const std::shared_ptr<AutoUpdateController> self = shared_from_this();
    setState(state().withPhase(AutoUpdatePhase::installing));
    try {
        auto installing = callHost(channelName(), u"applyPackageUpdate"_s, QVariantMap{{u"uri"_s, *package}});
        // After a successful call the phase stays at installing; only a failure moves it on.
        co_await installing;
    } catch (...) {
        // Whatever went wrong, the banner offers the download instead.
        if (mounted())
            setState(state().withPhase(AutoUpdatePhase::available));
    }
}

// Prefers the package and falls back to the release address: with an http package and an https
// url, the url is opened. False means that neither was usable or that the opener reported failure.
QCoro::Task<bool> AutoUpdateController::openDownload()
{
    std::optional<QString> address = httpsOnly(state().msixUrl);
    if (!address)
        address = httpsOnly(state().url);
    if (!address)
        co_return false;
    co_return ref().read(urlOpenerProvider)(QUrl(*address));
}

// Returns to the state that build gives. m_started stays set, so calling start again does not
// bring the offer back.
void AutoUpdateController::dismiss()
{
    setState(AutoUpdateState{});
}

} // namespace orvane
