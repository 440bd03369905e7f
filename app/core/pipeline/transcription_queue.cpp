/*
 * Spills and transcribes recorded segments through coroutines that share one State. Every
 * coroutine here that uses the State holds its own shared_ptr to it, so a step can finish after
 * the queue object is gone. enqueue links the spill steps into a chain; a finished spill puts its
 * file in pending and starts a drain unless one runs or the queue is paused. Other calls can run
 * at each co_await, so paused, dropped and draining are read again after it rather than
 * remembered.
 */
#include "core/pipeline/transcription_queue.h"

#include "platform/async/completion.h"
#include "platform/async/event_loop_turn.h"
#include "platform/errors/error_description.h"

#include <QFile>

#include <deque>
#include <exception>
#include <optional>
#include <utility>

namespace orvane {

namespace {
const QString kChunkFailed = QStringLiteral("capture.chunk-failed");

// Gives the chain an already finished first link, so the first spill step has nothing to wait for.
std::shared_ptr<Completion> completed()
{
    auto completion = std::make_shared<Completion>();
    completion->complete();
    return completion;
}

void deleteNow(const QString &path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}
} // namespace

struct TranscriptionQueue::State {
    struct Pending {
        int index;
        QString path;
    };

    TranscriptionQueue::Spill spill;
    TranscriptionQueue::Transcribe transcribe;
    TranscriptionQueue::OnResult onResult;
    TranscriptionQueue::LogEvent logEvent;

    std::deque<Pending> pending;
    // Completes when the last enqueued spill step has finished.
    std::shared_ptr<Completion> spillChain = completed();
    // Exists only while a drainToCompletion call waits; the callers waiting at the same time share
    // it.
    std::shared_ptr<Completion> drained;
    bool draining = false;
    bool paused = false;
    // Shared by both stages: one queue logs a single failure, be it from a spill or a
    // transcription.
    bool failureLogged = false;
    bool dropped = false;

    void logFirstFailure(const QString &detail)
    {
        if (failureLogged)
            return;
        failureLogged = true;
        if (logEvent)
            logEvent(kChunkFailed, detail);
    }

    void report(int index, const QString &text)
    {
        if (!dropped && onResult)
            onResult(index, text);
    }

    static void startDrain(const std::shared_ptr<State> &state)
    {
        // Set before the call because drain runs at once up to its first suspension and clears the
        // flag itself when it ends. Set afterwards, the flag could stay true with no drain
        // running, and no later drain would start.
        state->draining = true;
        drain(state); // runs on by itself; the state keeps it safe
    }

    static QCoro::Task<void> spillStep(std::shared_ptr<State> state, std::shared_ptr<Completion> previous,
                                       std::shared_ptr<Completion> done, int index, QByteArray pcm)
    {
        // Hands control back to the event loop, so enqueue returns before any spill work begins.
        auto turn = nextEventLoopTurn();
        co_await turn;
        auto before = Completion::wait(previous);
        co_await before;

        if (!state->dropped) {
            std::optional<QString> path;
            std::exception_ptr error;
            try {
                // The audio is moved out of this coroutine's frame, which would otherwise hold it
                // until the step ends.
                auto spilled = state->spill(index, std::exchange(pcm, {}));
                path = co_await spilled;
            } catch (...) {
                error = std::current_exception();
            }
            if (error) {
                state->logFirstFailure(QStringLiteral("spill ") + errorTypeName(error));
                state->report(index, QString());
            } else if (state->dropped) {
                // The queue went away while the file was being written. Its destructor could not
                // find the file in pending, so it is deleted here.
                deleteNow(*path);
            } else {
                state->pending.push_back({index, *path});
                if (!state->draining && !state->paused)
                    startDrain(state);
            }
        }
        // Reached after success, failure and a dropped queue alike; otherwise the next spill step
        // and those waiting on the chain would never go on.
        done->complete();
    }

    static QCoro::Task<void> drain(std::shared_ptr<State> state)
    {
        // Tested again between segments, which is how pause takes effect without interrupting the
        // current one.
        while (!state->pending.empty() && !state->paused && !state->dropped) {
            // The entry leaves pending before its file is read, so neither clearPending nor the
            // destructor can delete a file that is being transcribed.
            const Pending entry = state->pending.front();
            state->pending.pop_front();
            QString text;
            std::exception_ptr error;
            try {
                auto transcribed = state->transcribe(entry.path);
                text = co_await transcribed;
            } catch (...) {
                // The error is kept for later because co_await is not allowed inside a catch
                // handler, and the file must be deleted after a failure too.
                error = std::current_exception();
            }
            if (error) {
                state->logFirstFailure(describeError(error));
                text.clear();
            }
            auto deleted = _deleteQuietly(entry.path);
            co_await deleted;
            state->report(entry.index, text);
        }
        state->draining = false;
        // A drain stopped by pause with files left keeps the waiters waiting; the drain started by
        // resume completes them.
        if (state->pending.empty() && state->drained) {
            // Taken out before it is completed, so a caller that waits again gets a new completion
            // instead of the finished one.
            const auto drained = std::exchange(state->drained, nullptr);
            drained->complete();
        }
    }

    static QCoro::Task<void> drainToCompletion(std::shared_ptr<State> state)
    {
        // A segment still being spilled is not in pending yet, so the chain is awaited first. Its
        // tail is read when the call starts; spills enqueued later are not part of this wait.
        auto spilled = Completion::wait(state->spillChain);
        co_await spilled;
        if (!state->draining && !state->paused && !state->pending.empty())
            startDrain(state);
        if (state->draining || !state->pending.empty()) {
            if (!state->drained)
                state->drained = std::make_shared<Completion>();
            auto empty = Completion::wait(state->drained);
            co_await empty;
        }
    }

    static QCoro::Task<void> clearPending(std::shared_ptr<State> state)
    {
        auto spilled = Completion::wait(state->spillChain);
        co_await spilled;
        // Taken in one step before the first deletion is awaited, so a segment spilled during the
        // deletions stays queued.
        const auto cleared = std::exchange(state->pending, {});
        // Nothing is left to transcribe: a drain that waited for the dropped segments is over.
        if (!state->draining && state->drained) {
            const auto drained = std::exchange(state->drained, nullptr);
            drained->complete();
        }
        for (const Pending &entry : cleared) {
            auto deleted = _deleteQuietly(entry.path);
            co_await deleted;
        }
    }
};

TranscriptionQueue::TranscriptionQueue(Spill spill, Transcribe transcribe, OnResult onResult, LogEvent logEvent)
    : m_state(std::make_shared<State>())
{
    m_state->spill = std::move(spill);
    m_state->transcribe = std::move(transcribe);
    m_state->onResult = std::move(onResult);
    m_state->logEvent = std::move(logEvent);
}

TranscriptionQueue::~TranscriptionQueue()
{
    // Set before the files are deleted; running steps still hold the State and read this flag when
    // they continue.
    m_state->dropped = true;
    for (const State::Pending &entry : std::exchange(m_state->pending, {}))
        deleteNow(entry.path);
}

void TranscriptionQueue::enqueue(int index, QByteArray pcm)
{
    // The new completion becomes the tail and the old tail is what this step waits for: after
    // segments 0 and 1, step 1 waits for the completion of step 0. The exchange must come first,
    // since the call below passes the new tail as its own completion.
    auto previous = std::exchange(m_state->spillChain, std::make_shared<Completion>());
    State::spillStep(m_state, std::move(previous), m_state->spillChain, index, std::move(pcm));
}

QCoro::Task<void> TranscriptionQueue::drainToCompletion()
{
    return State::drainToCompletion(m_state);
}

void TranscriptionQueue::pause()
{
    m_state->paused = true;
}

void TranscriptionQueue::resume()
{
    m_state->paused = false;
    // If a drain is still busy with its current segment, clearing paused is enough, as its loop
    // goes on. A second drain would transcribe two files at once.
    if (!m_state->draining && !m_state->pending.empty())
        State::startDrain(m_state);
}

QCoro::Task<void> TranscriptionQueue::clearPending()
{
    return State::clearPending(m_state);
}

bool TranscriptionQueue::isPaused() const
{
    return m_state->paused;
}

int TranscriptionQueue::pendingCount() const
{
    // The segment being transcribed has already left pending and is not counted.
    return int(m_state->pending.size());
}

QCoro::Task<void> TranscriptionQueue::_deleteQuietly(QString path)
{
    // QFile reports failures by its return value; one that cannot be deleted is left for the
    // temporary folder's own clean-up.
    deleteNow(path);
    co_return;
}

} // namespace orvane
