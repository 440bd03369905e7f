#pragma once

// The one-time hint that a capture goes on after its screen is left. The state says whether the
// hint was shown in this run; the preference `capture_leave_hint_seen` remembers it across runs.
// A preference store that cannot be read counts as "shown", so a broken store never shows the
// hint again and again.
//
//   auto &hint = container.notifier(leaveHintProvider);
//   if (!co_await hint.wasShown()) { showHint(); co_await hint.markShown(); }

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>

namespace orvane {

class LeaveHintController : public Notifier<bool>, public std::enable_shared_from_this<LeaveHintController>
{
public:
    /// The preference key of the flag.
    static QString key() { return QStringLiteral("capture_leave_hint_seen"); }

    /// Starts false in every run; the stored flag is read by wasShown.
    bool build(Ref &ref) override;

    /// The stored flag: false when absent, true when the store cannot be read. Leaves the state.
    QCoro::Task<bool> wasShown();
    /// Marks the hint shown, then stores that; a failed write is ignored.
    QCoro::Task<void> markShown();
};

/// The leave hint, for the whole run.
inline const auto leaveHintProvider = NotifierProvider<LeaveHintController>(QStringLiteral("leaveHint"));

} // namespace orvane
