#pragma once

// The database-recovery prompt: whether the full-screen "Can't unlock your notes library" prompt
// shows, and the one pending answer that the store's opening waits for.

#include "platform/async/completion.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>

#include <memory>

namespace orvane {

/// Publishes true while the prompt shows.
class DbRecoveryPromptController : public Notifier<bool>
{
public:
    /// The prompt is hidden at first.
    bool build(Ref &ref) override;

    /// Shows the prompt and completes when the user chooses "Continue with an empty library".
    /// While an answer is pending every call waits for that same answer. Never fails; no time
    /// limit.
    QCoro::Task<void> ask();
    /// The user's choice to continue with an empty library: hides the prompt and completes the
    /// pending answer, if any.
    void confirmReset();

private:
    std::shared_ptr<Completion> m_pending;
};

/// The one recovery prompt of the run.
inline const auto dbRecoveryPromptProvider =
    NotifierProvider<DbRecoveryPromptController>(QStringLiteral("dbRecoveryPrompt"));

} // namespace orvane
