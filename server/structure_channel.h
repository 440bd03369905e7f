#pragma once

#include "pro_engine.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace orvane::server {

/// The events of one structuring job, from the event loop's thread that runs the language model to
/// the request's thread that writes them to the client, in order. The request's side may cancel;
/// the loop's side then stops at its next piece and still ends the channel.
class StructureChannel
{
public:
    /// One event.
    struct Event {
        enum class Kind { Piece, Finished, Failed } kind = Kind::Piece;
        std::string text; ///< the piece, or the failure's message
        StructureOutcome outcome; ///< of Finished
    };

    // The loop's side.

    /// One more piece of the note.
    void piece(std::string text);
    /// The job ended (also after a cancel).
    void finish(StructureOutcome outcome);
    /// The job failed with `message` (fit for the log).
    void fail(std::string message);
    /// Whether the request's side gave up.
    bool cancelled() const { return m_cancelled; }

    // The request's side.

    /// Waits for the next event. After Finished or Failed nothing follows.
    Event next();
    /// Gives up: the loop's side stops at its next piece.
    void cancel() { m_cancelled = true; }

private:
    void push(Event event);

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Event> m_events;
    std::atomic<bool> m_cancelled{false};
};

} // namespace orvane::server
