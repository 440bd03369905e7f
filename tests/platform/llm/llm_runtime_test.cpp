/*
 * Exercises streamed model replies at two levels: a bare LlmReply fed through its sink from a
 * native thread, and a ScriptedLlmRuntime that plays back queued replies through a model and its
 * conversation. Pieces arrive at a callback made by Collected, while syncWait drives the coroutine
 * to its end on the test's thread. A scripted reply has to be queued before the conversation is
 * asked for one, because a request on an empty queue throws. Where a test must act while a reply
 * is still open, it polls with waitUntil instead.
 */
#include "platform/llm/llm_reply.h"
#include "platform/llm/llm_runtime_exception.h"
#include "platform/llm/scripted_llm_runtime.h"

#include "support/sync_wait.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace orvane;
using orvane::test::syncWait;
using orvane::test::waitUntil;

namespace {

// Collects the pieces and the threads they were handed over on.
struct Collected {
    QStringList pieces;
    QList<QThread *> threads;
    // The callback keeps a raw pointer to this object, so a Collected must stay in place and
    // outlive the read that uses it. The lists have no lock and rely on delivery on one thread.
    LlmPieceCallback callback()
    {
        return [this](const QString &piece) {
            pieces.append(piece);
            threads.append(QThread::currentThread());
        };
    }
};

} // namespace

TEST(LlmRuntimeReply, NativeThreadPiecesReachTheReaderOnTheUiThreadInOrder)
{
    LlmReply reply;
    const LlmReplySink sink = reply.sink();
    sink.piece(QStringLiteral("early ")); // before anyone reads: kept for the reader
    std::thread native([sink] {
        for (int i = 0; i < 50; ++i)
            sink.piece(QString::number(i) + u' ');
        sink.finish();
        // A piece sent after finish() is dropped: the expected list below stops at "49 ".
        sink.piece(QStringLiteral("after the end"));
    });
    Collected collected;
    syncWait(reply.read(collected.callback()));
    // A std::thread that is still joinable when destroyed ends the process, so it is joined before
    // the checks.
    native.join();

    QStringList expected{QStringLiteral("early ")};
    for (int i = 0; i < 50; ++i)
        expected.append(QString::number(i) + u' ');
    EXPECT_EQ(collected.pieces, expected);
    for (QThread *thread : collected.threads)
        EXPECT_EQ(thread, QThread::currentThread());
    EXPECT_TRUE(reply.hasEnded());
}

TEST(LlmRuntimeReply, AFailureEndsTheReadWithItsMessage)
{
    LlmReply reply;
    std::thread native([sink = reply.sink()] {
        sink.piece(QStringLiteral("partial"));
        sink.fail(QStringLiteral("GPU lost"));
        // The first end counts: finish() after fail() must not turn the failure into a normal end.
        sink.finish();
    });
    Collected collected;
    try {
        syncWait(reply.read(collected.callback()));
        ADD_FAILURE() << "the read should fail";
    } catch (const LlmRuntimeException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("GPU lost"));
    }
    native.join();
    // Pieces sent before the failure still reach the reader.
    EXPECT_EQ(collected.pieces, QStringList{QStringLiteral("partial")});
}

TEST(LlmRuntimeScripted, RecordsWhatItWasAskedAndRepliesAsScripted)
{
    ScriptedLlmRuntime runtime;
    // With no model installed the result is a null pointer, not an exception.
    EXPECT_EQ(syncWait(runtime.activeModel(8192, PreferredBackend::gpu)), nullptr) << "nothing installed";
    syncWait(runtime.install(RuntimeModelType::gemmaIt, RuntimeFileType::gguf,
                             QStringLiteral("/models/gemma-4-E2B-it.gguf")));
    // install() takes a full path, but the model is looked up by file name alone.
    EXPECT_TRUE(syncWait(runtime.isInstalled(QStringLiteral("gemma-4-E2B-it.gguf"))));
    const auto model = syncWait(runtime.activeModel(4096, PreferredBackend::cpu));
    ASSERT_NE(model, nullptr);

    runtime.queueTexts({QStringLiteral("whole answer")});
    // After the pieces come the error that ends the reply and a flag that holds it open. Here "a"
    // and "b" are delivered and then the read throws.
    runtime.queueReply({{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("out of memory"), false});
    const auto conversation = syncWait(model->openConversation({2, 80, 1.1}));
    syncWait(conversation->addQuery(QStringLiteral("prompt")));
    // Replies are used up in queue order: response() takes the whole answer, streamResponse() the
    // failing one, and the third request finds none.
    EXPECT_EQ(syncWait(conversation->response()), QStringLiteral("whole answer"));
    Collected collected;
    EXPECT_THROW(syncWait(conversation->streamResponse(collected.callback())), LlmRuntimeException);
    EXPECT_EQ(collected.pieces, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_THROW(syncWait(conversation->response()), LlmRuntimeException) << "no reply left";
    syncWait(conversation->close());

    ASSERT_EQ(runtime.conversations().size(), 1);
    const ScriptedConversationRecord record = runtime.conversations().first();
    EXPECT_EQ(record.sampling, (LlmSampling{2, 80, 1.1}));
    EXPECT_EQ(record.queries, QStringList{QStringLiteral("prompt")});
    EXPECT_TRUE(record.closed);
    EXPECT_EQ(runtime.activeModelRequests().last(), std::make_pair(4096, PreferredBackend::cpu));
    syncWait(runtime.uninstall(QStringLiteral("gemma-4-E2B-it.gguf")));
    EXPECT_FALSE(syncWait(runtime.isInstalled(QStringLiteral("gemma-4-E2B-it.gguf"))));
}

TEST(LlmRuntimeScripted, StopEndsAHeldReplyWithWhatWasGenerated)
{
    ScriptedLlmRuntime runtime;
    runtime.markInstalled(QStringLiteral("m.gguf"));
    const auto model = syncWait(runtime.activeModel(8192, PreferredBackend::cpu));
    // With no error and the flag set, the reply stays open after "first" until the test feeds or
    // stops it.
    runtime.queueReply({{QStringLiteral("first")}, std::nullopt, true});
    const auto conversation = syncWait(model->openConversation({}));

    Collected collected;
    bool ended = false;
    // Everything is passed as a parameter because a coroutine copies its parameters into its
    // frame. Captures would live in the lambda object, which is gone at the end of this statement
    // while the coroutine is still suspended.
    auto reading = [](std::shared_ptr<LlmConversation> c, LlmPieceCallback onPiece, bool *done) -> QCoro::Task<void> {
        auto streaming = c->streamResponse(std::move(onPiece));
        co_await streaming;
        *done = true;
    }(conversation, collected.callback(), &ended);
    // The first piece shows that the reply is running, so heldReply() can be used next.
    ASSERT_TRUE(waitUntil([&] { return collected.pieces.size() == 1; }));
    runtime.heldReply()->piece(QStringLiteral(" second"));
    ASSERT_TRUE(waitUntil([&] { return collected.pieces.size() == 2; }));
    EXPECT_FALSE(ended);

    syncWait(conversation->stop());
    // The flag is set only when the co_await returns without throwing, so this also shows that
    // stop() is a normal end and not a failure.
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(collected.pieces.join(QString()), QStringLiteral("first second"));
    EXPECT_EQ(runtime.conversations().first().stopCalls, 1);
    syncWait(conversation->close());
    EXPECT_EQ(runtime.openConversationCount(), 0);
}
