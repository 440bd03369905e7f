#pragma once

// Tells a portable copy about a newer release: the first launch that finds a build offers it once
// with a toast whose "Download" opens the website's download section; from the next launch on,
// while that build is still the newest, only the news dot (pip) marks the settings entries (the
// rail, the settings hub, the library header). Store copies and packages are left alone.
//
//   runDetached(container.notifier(updateNudgeControllerProvider).checkOnLaunch());
//   const bool pip = container.read(updateNudgeControllerProvider).pip;
//
// The preference "update_offered_build" remembers the build last offered with a toast; errors
// of the preference store are ignored.

#include "core/app/update_service.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>

#include <optional>

namespace orvane {

struct UpdateNudgeState {
    /// The last check's result; none before the first.
    std::optional<UpdateResult> result;
    /// The news dot shows.
    bool pip = false;

    bool operator==(const UpdateNudgeState &) const = default;
};

/// The toast's message for an available `result`.
QString updateNudgeToastMessage(const UpdateResult &result);

class UpdateNudgeController : public Notifier<UpdateNudgeState>, public std::enable_shared_from_this<UpdateNudgeController>
{
public:
    /// The build last offered with a toast.
    static QString offeredBuildKey() { return QStringLiteral("update_offered_build"); }

    UpdateNudgeState build(Ref &ref) override;

    /// The check after start: a build not offered before gets the toast, one offered before the pip.
    QCoro::Task<void> checkOnLaunch();
    /// A check the user asked for (the about page); the pip stays only while it was on and the
    /// release is still available.
    QCoro::Task<void> recheck();
};

inline const auto updateNudgeControllerProvider
    = NotifierProvider<UpdateNudgeController>(QStringLiteral("updateNudgeController"));

} // namespace orvane
