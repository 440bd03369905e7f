/*
 * Takes a prompt from entrance through closing to finished, with flags that are only ever set, so
 * repeated calls change nothing.
 */
#include "core/widgets/prompt_request.h"

namespace orvane {

PromptRequest::PromptRequest(QObject *parent)
    : QObject(parent)
{
}

PromptRequest::~PromptRequest() = default;

void PromptRequest::markShown()
{
    if (m_shown)
        return;
    m_shown = true;
    Q_EMIT shownChanged();
}

void PromptRequest::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finishedByView(this);
}

bool PromptRequest::answer(QVariant value, std::function<void()> action)
{
    if (m_closing || m_finished)
        return false;
    // The reply is filled before the signals go out, because a directly connected view may call
    // finish() while still handling them.
    m_reply->value = std::move(value);
    m_reply->action = std::move(action);
    m_closing = true;
    Q_EMIT closingChanged();
    Q_EMIT closeRequested();
    return true;
}

void PromptRequest::dismiss()
{
    if (m_closing || m_finished)
        return;
    m_closing = true;
    Q_EMIT closingChanged();
    Q_EMIT closeRequested();
}

} // namespace orvane
