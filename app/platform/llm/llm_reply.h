#pragma once

// One reply of the language-model runtime, from the native threads that generate it to the UI
// thread that reads it. The runtime's callbacks go to an LlmReplySink, from any thread; each call
// is posted to the UI thread in order, where LlmReply hands the pieces to its reader. Nothing of
// the reader's state is touched off the UI thread.
//
//   LlmReply reply;                          // on the UI thread
//   startNativeGeneration(reply.sink());     // native threads: sink.piece(...), then sink.finish()
//   auto read = reply.read(onPiece);
//   co_await read;                           // throws LlmRuntimeException after sink.fail(...)

#include "platform/llm/llm_runtime.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <memory>

namespace orvane {

namespace detail {
struct LlmReplyState;
}

/// The runtime's side of one reply; copies share it. Every call may come from any thread; calls
/// after the reply ended are ignored.
class LlmReplySink
{
public:
    /// One more piece of the reply.
    void piece(const QString &text) const;
    /// The reply ended normally (also after a stop).
    void finish() const;
    /// The reply failed with `message`.
    void fail(const QString &message) const;

private:
    friend class LlmReply;
    LlmReplySink(std::shared_ptr<detail::LlmReplyState> state, QObject *context);
    void post(std::function<void(detail::LlmReplyState &)> event) const;

    std::shared_ptr<detail::LlmReplyState> m_state;
    QObject *m_context;
};

/// The reader's side of one reply; copies share it. Made and read on the UI thread.
class LlmReply
{
public:
    /// A reply whose sink posts to `context`'s thread; `context` must outlive the reply's sinks
    /// (the application object, the default, does).
    explicit LlmReply(QObject *context = nullptr);

    /// The sink to hand to the runtime's threads.
    LlmReplySink sink() const;
    /// Hands the pieces to `onPiece` in order, those that arrived before this call first, and
    /// completes when the reply ends. Throws LlmRuntimeException when it failed, and passes on an
    /// exception that `onPiece` threw (the reply then counts as ended). One reader per reply.
    QCoro::Task<void> read(LlmPieceCallback onPiece) const;
    /// The whole reply: every piece joined.
    QCoro::Task<QString> readAll() const;
    /// True once the reply ended (finished, failed or abandoned by its reader's callback).
    bool hasEnded() const;

private:
    static QCoro::Task<void> readState(std::shared_ptr<detail::LlmReplyState> state, LlmPieceCallback onPiece);
    static QCoro::Task<QString> readAllState(std::shared_ptr<detail::LlmReplyState> state);

    std::shared_ptr<detail::LlmReplyState> m_state;
    QObject *m_context;
};

/// A conversation whose replies come from one LlmReply each: response() and streamResponse() read
/// the reply that startReply() sets going.
class ReplyConversation : public LlmConversation
{
public:
    QCoro::Task<QString> response() override;
    QCoro::Task<void> streamResponse(LlmPieceCallback onPiece) override;

protected:
    /// Starts generating the reply to the queries added so far.
    virtual LlmReply startReply() = 0;
};

} // namespace orvane
