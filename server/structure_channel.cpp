/*
 * Queues events under one mutex and hands them out in push order, blocking the taker while the
 * queue is empty.
 */
#include "structure_channel.h"

namespace orvane::server {

void StructureChannel::push(Event event)
{
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    m_ready.notify_one();
}

void StructureChannel::piece(std::string text)
{
    push({Event::Kind::Piece, std::move(text), {}});
}

void StructureChannel::finish(StructureOutcome outcome)
{
    push({Event::Kind::Finished, {}, std::move(outcome)});
}

void StructureChannel::fail(std::string message)
{
    push({Event::Kind::Failed, std::move(message), {}});
}

StructureChannel::Event StructureChannel::next()
{
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wake-ups and events pushed before the wait began, whose
    // notification nobody heard.
    m_ready.wait(lock, [this] { return !m_events.empty(); });
    Event event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

} // namespace orvane::server
