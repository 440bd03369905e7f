#include "core/app/db_recovery_prompt_controller.h"

#include <utility>

namespace orvane {

bool DbRecoveryPromptController::build(Ref &)
{
    return false;
}

QCoro::Task<void> DbRecoveryPromptController::ask()
{
    if (!m_pending)
        m_pending = std::make_shared<Completion>();
    setState(true);
    // The waiter holds its own reference: the answer completes it even if this controller is
    // rebuilt in between.
    return Completion::wait(m_pending);
}

void DbRecoveryPromptController::confirmReset()
{
    setState(false);
    // Taken out first, so that a waiter that asks again at once gets a new answer.
    const auto answer = std::exchange(m_pending, nullptr);
    if (answer)
        answer->complete();
}

} // namespace orvane
