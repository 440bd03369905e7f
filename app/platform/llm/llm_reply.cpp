/*
 * Carries reply pieces from producing threads into a coroutine reader by way of one shared state.
 * Sink calls become queued events on the context object's thread, and that queuing is what lets
 * the state go without a lock. Pieces that arrive before a reader are buffered; once the reader
 * has drained them it installs its callback and suspends until an ending resumes it. The first
 * ending wins, and later pieces and endings have no effect.
 */
#include "platform/llm/llm_reply.h"

#include "platform/llm/llm_runtime_exception.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <optional>
#include <stdexcept>
#include <utility>

namespace orvane {
namespace detail {

// Touched only on the reader's (UI) thread: the sink's calls arrive there as posted events.
struct LlmReplyState {
    std::deque<QString> buffered;
    bool ended = false;
    bool reading = false;
    std::optional<QString> failure;
    std::exception_ptr callbackError;
    LlmPieceCallback onPiece;
    std::coroutine_handle<> waiter;

    // Without a reader the piece waits in the buffer. A throwing callback ends the reply, and its
    // exception is kept for the reader to rethrow instead of escaping into the event loop.
    void deliverPiece(const QString &text)
    {
        if (ended)
            return;
        if (!onPiece) {
            buffered.push_back(text);
            return;
        }
        try {
            onPiece(text);
        } catch (...) {
            callbackError = std::current_exception();
            end(std::nullopt);
        }
    }

    void end(std::optional<QString> error)
    {
        if (ended)
            return;
        // Set before the resume below, because the reader continues inside that call and may ask
        // whether the reply has ended.
        ended = true;
        failure = std::move(error);
        if (auto handle = std::exchange(waiter, {}))
            handle.resume();
    }
};

struct ReplyEndAwaiter {
    LlmReplyState *state;
    bool await_ready() const noexcept { return state->ended; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace detail

LlmReplySink::LlmReplySink(std::shared_ptr<detail::LlmReplyState> state, QObject *context)
    : m_state(std::move(state))
    , m_context(context)
{
}

void LlmReplySink::post(std::function<void(detail::LlmReplyState &)> event) const
{
    // Queued even from the UI thread itself, so that a piece never reaches the reader in the
    // middle of a call the reader made.
    QMetaObject::invokeMethod(
        m_context, [state = m_state, event = std::move(event)] { event(*state); }, Qt::QueuedConnection);
}

void LlmReplySink::piece(const QString &text) const
{
    post([text](detail::LlmReplyState &state) { state.deliverPiece(text); });
}

void LlmReplySink::finish() const
{
    post([](detail::LlmReplyState &state) { state.end(std::nullopt); });
}

void LlmReplySink::fail(const QString &message) const
{
    post([message](detail::LlmReplyState &state) { state.end(message); });
}

LlmReply::LlmReply(QObject *context)
    : m_state(std::make_shared<detail::LlmReplyState>())
    , m_context(context ? context : QCoreApplication::instance())
{
}

LlmReplySink LlmReply::sink() const
{
    return LlmReplySink(m_state, m_context);
}

bool LlmReply::hasEnded() const
{
    return m_state->ended;
}

QCoro::Task<void> LlmReply::read(LlmPieceCallback onPiece) const
{
    // The coroutine holds its own reference to the state, so it does not depend on this object
    // after the call.
    return readState(m_state, std::move(onPiece));
}

QCoro::Task<QString> LlmReply::readAll() const
{
    return readAllState(m_state);
}

QCoro::Task<void> LlmReply::readState(std::shared_ptr<detail::LlmReplyState> state, LlmPieceCallback onPiece)
{
    if (state->reading)
        throw std::logic_error("LlmReply: a reply has one reader");
    // Never reset, so a second read throws even after the first one completed.
    state->reading = true;
    auto deliver = [&](const QString &text) {
        if (onPiece)
            onPiece(text);
    };
    // The state's callback is still unset here, so a piece delivered while this loop runs, say
    // from a nested event loop in the callback, joins the back of the buffer and keeps its order.
    while (!state->buffered.empty() && !state->callbackError) {
        const QString text = std::move(state->buffered.front());
        state->buffered.pop_front();
        try {
            deliver(text);
        } catch (...) {
            state->callbackError = std::current_exception();
            state->end(std::nullopt);
        }
    }
    state->buffered.clear();
    if (!state->ended) {
        // The lambda refers to this coroutine's own parameter, which lives as long as the
        // coroutine is suspended; the callback is therefore cleared right after the wait.
        state->onPiece = deliver;
        detail::ReplyEndAwaiter awaiter{state.get()};
        co_await awaiter;
        state->onPiece = {};
    }
    // Both errors can be set, when a failed reply is read late and the callback throws on a
    // buffered piece. The callback's exception then wins.
    if (state->callbackError)
        std::rethrow_exception(state->callbackError);
    if (state->failure)
        throw LlmRuntimeException(*state->failure);
}

QCoro::Task<QString> LlmReply::readAllState(std::shared_ptr<detail::LlmReplyState> state)
{
    QString whole;
    auto read = readState(std::move(state), [&whole](const QString &text) { whole += text; });
    co_await read;
    co_return whole;
}

QCoro::Task<QString> ReplyConversation::response()
{
    const LlmReply reply = startReply();
    auto read = reply.readAll();
    QString text = co_await read;
    co_return text;
}

QCoro::Task<void> ReplyConversation::streamResponse(LlmPieceCallback onPiece)
{
    const LlmReply reply = startReply();
    auto read = reply.read(std::move(onPiece));
    co_await read;
}

} // namespace orvane
