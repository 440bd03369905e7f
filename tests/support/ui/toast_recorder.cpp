/*
 * Keeps a running record of the toast service's events from construction on: the shown ones in
 * order, a count of the others, and whether the latest event was a show. Queries read that record,
 * while tapping goes to the service's current host.
 */
#include "support/ui/toast_recorder.h"

#include <gtest/gtest.h>

namespace orvane::test {

ToastRecorder::ToastRecorder()
{
    m_subscription = ToastService::events().listen([this](const ToastEvent &event) {
        if (event.kind == ToastEvent::Kind::shown) {
            m_shown.append(event);
            m_showing = true;
        } else {
            ++m_hidden;
            m_showing = false;
        }
    });
}

QStringList ToastRecorder::messages() const
{
    QStringList messages;
    for (const ToastEvent &event : m_shown)
        messages << event.message;
    return messages;
}

ToastEvent ToastRecorder::last() const
{
    if (m_shown.isEmpty()) {
        ADD_FAILURE() << "No toast was shown";
        return {};
    }
    return m_shown.constLast();
}

void ToastRecorder::tapAction()
{
    auto *host = ToastService::current();
    if (!host || !host->shown() || !host->hasAction()) {
        ADD_FAILURE() << "No toast with an action is on screen";
        return;
    }
    host->triggerAction();
}

void ToastRecorder::clear()
{
    // m_showing stays as it is: forgetting the record takes no toast off the screen.
    m_shown.clear();
    m_hidden = 0;
}

} // namespace orvane::test
