/*
 * Plays back queued replies through the same sink and reader as a real runtime, and records what
 * it was asked. The runtime, its models and its conversations share one script object: the test's
 * setters fill it, and the operations consume it and append their records. Each scripted reply is
 * taken from the front of the queue when a conversation starts generating, and a new thread pushes
 * its pieces into the sink. Those threads touch only their captured copies, the sink and an atomic
 * stop flag, so the script itself needs no lock.
 */
#include "platform/llm/scripted_llm_runtime.h"

#include "platform/async/completion.h"
#include "platform/llm/llm_runtime_exception.h"

#include <QFileInfo>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

namespace orvane {

// Owned jointly, so a model or conversation that outlives the runtime object can still read and
// record here. The failure and hold settings work once: the operation that meets one takes it out,
// and the next call proceeds normally.
struct ScriptedLlmRuntime::Script {
    std::deque<ScriptedReply> replies;
    std::optional<QString> openFailure;
    std::optional<QString> queryFailure;
    QList<ScriptedConversationRecord> conversations;
    QList<ScriptedInstall> installs;
    QStringList installed;
    QList<std::pair<int, PreferredBackend>> activeModelRequests;
    bool modelClosed = false;
    std::optional<LlmReplySink> heldReply;
    bool holdOpen = false;
    std::shared_ptr<Completion> openGate;
};

namespace {

using Script = ScriptedLlmRuntime::Script;

class ScriptedConversation final : public ReplyConversation
{
public:
    ScriptedConversation(std::shared_ptr<Script> script, qsizetype index)
        : m_script(std::move(script))
        , m_index(index)
    {
    }
    // Destroying a std::thread that is still joinable terminates the program, so the threads are
    // joined here even when the conversation was never closed.
    ~ScriptedConversation() override { joinThreads(); }
    ScriptedConversation(const ScriptedConversation &) = delete;
    ScriptedConversation &operator=(const ScriptedConversation &) = delete;

    QCoro::Task<void> addQuery(QString text) override
    {
        // A failing call leaves no trace in the recorded queries, because the throw comes before
        // the append.
        if (auto failure = std::exchange(m_script->queryFailure, std::nullopt))
            throw LlmRuntimeException(*failure);
        m_script->conversations[m_index].queries.append(text);
        co_return;
    }

    QCoro::Task<void> stop() override
    {
        ++m_script->conversations[m_index].stopCalls;
        // Raised before the held sink is finished, so a thread still sending pieces leaves its
        // loop at the next check. Both sides may then call finish; the reply ignores the second.
        // With pieces A, B and C and a stop seen after A, the reader gets A and a normal end.
        m_stopped->store(true);
        if (m_held) {
            m_held->finish();
            m_held.reset();
            m_script->heldReply.reset();
        }
        co_return;
    }

    QCoro::Task<void> close() override
    {
        m_stopped->store(true);
        // Ends a held reply so that its reader is not left waiting. If the test already ended it
        // through the sink, this finish has no effect.
        if (m_held) {
            m_held->finish();
            m_held.reset();
            m_script->heldReply.reset();
        }
        joinThreads();
        m_script->conversations[m_index].closed = true;
        co_return;
    }

private:
    // Starts delivering the next scripted reply from a thread of its own.
    LlmReply startReply() override
    {
        // Forgets the sink of an earlier held reply without ending it.
        m_held.reset();
        LlmReply reply;
        const LlmReplySink sink = reply.sink();
        if (m_script->replies.empty()) {
            // The failure is posted, not thrown, so it reaches the caller through the returned
            // reply once that is read, like any other generation failure.
            sink.fail(QStringLiteral("ScriptedLlmRuntime: no reply queued"));
            return reply;
        }
        ScriptedReply scripted = std::move(m_script->replies.front());
        m_script->replies.pop_front();
        if (scripted.held)
            m_held = sink;
        // Assigned for unheld replies too, which clears the sink an earlier reply left in the
        // script.
        m_script->heldReply = m_held;
        m_threads.emplace_back([sink, scripted, stopped = m_stopped] {
            for (const QString &piece : scripted.pieces) {
                if (stopped->load())
                    break;
                sink.piece(piece);
            }
            // A held reply sends its pieces and then leaves the ending open; a scripted failure on
            // it is not sent by this thread. Once stopped, it falls through and finishes instead.
            if (scripted.held && !stopped->load())
                return; // the test or a stop ends it
            // A stop takes precedence over a scripted failure, so a stopped reply ends normally.
            if (scripted.failure && !stopped->load())
                sink.fail(*scripted.failure);
            else
                sink.finish();
        });
        return reply;
    }

    // Joining on the reader's thread cannot deadlock, since the workers only post queued events
    // and never wait for them to be handled. Clearing the list makes a second call, from the
    // destructor after a close, do nothing.
    void joinThreads()
    {
        for (auto &thread : m_threads) {
            if (thread.joinable())
                thread.join();
        }
        m_threads.clear();
    }

    std::shared_ptr<Script> m_script;
    // A position and not a reference, because opening further conversations can move the records
    // in the list. Records are only appended, so the position stays valid.
    qsizetype m_index;
    // Shared with each delivery thread, which holds its own reference to the flag.
    std::shared_ptr<std::atomic<bool>> m_stopped = std::make_shared<std::atomic<bool>>(false);
    std::optional<LlmReplySink> m_held;
    std::vector<std::thread> m_threads;
};

class ScriptedModel final : public LlmInferenceModel
{
public:
    explicit ScriptedModel(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {
    }

    QCoro::Task<std::shared_ptr<LlmConversation>> openConversation(LlmSampling sampling) override
    {
        // Taking the hold flag out first means only this opening waits. The gate is created here,
        // so releasing before an opening has reached this point releases nothing.
        if (std::exchange(m_script->holdOpen, false)) {
            m_script->openGate = std::make_shared<Completion>();
            auto released = Completion::wait(m_script->openGate);
            co_await released;
        }
        // Looked up after the wait, so a test can hold an opening, set a failure and then release
        // it to see it fail.
        if (auto failure = std::exchange(m_script->openFailure, std::nullopt))
            throw LlmRuntimeException(*failure);
        // The record goes in before the conversation is made, so its index is the new size minus
        // one: the first conversation gets 0.
        m_script->conversations.append({sampling, {}, 0, false});
        co_return std::shared_ptr<LlmConversation>(
            std::make_shared<ScriptedConversation>(m_script, m_script->conversations.size() - 1));
    }

    QCoro::Task<void> close() override
    {
        m_script->modelClosed = true;
        co_return;
    }

private:
    std::shared_ptr<Script> m_script;
};

} // namespace

ScriptedLlmRuntime::ScriptedLlmRuntime()
    : m_script(std::make_shared<Script>())
{
}

ScriptedLlmRuntime::~ScriptedLlmRuntime() = default;

void ScriptedLlmRuntime::queueReply(ScriptedReply reply)
{
    m_script->replies.push_back(std::move(reply));
}

void ScriptedLlmRuntime::queueTexts(const QStringList &texts)
{
    for (const QString &text : texts)
        queueReply({{text}, std::nullopt, false});
}

void ScriptedLlmRuntime::failNextOpen(QString message)
{
    m_script->openFailure = std::move(message);
}

void ScriptedLlmRuntime::failNextQuery(QString message)
{
    m_script->queryFailure = std::move(message);
}

void ScriptedLlmRuntime::holdNextOpen()
{
    m_script->holdOpen = true;
}

void ScriptedLlmRuntime::releaseOpen()
{
    // The gate leaves the script before it completes, so whatever runs on completion already finds
    // no opening held, and a second release does nothing.
    if (const auto gate = std::exchange(m_script->openGate, nullptr))
        gate->complete();
}

bool ScriptedLlmRuntime::isOpenHeld() const
{
    return m_script->openGate && !m_script->openGate->isCompleted();
}

void ScriptedLlmRuntime::markInstalled(const QString &fileName)
{
    if (!m_script->installed.contains(fileName))
        m_script->installed.append(fileName);
}

QList<ScriptedConversationRecord> ScriptedLlmRuntime::conversations() const
{
    return m_script->conversations;
}

int ScriptedLlmRuntime::openConversationCount() const
{
    int open = 0;
    for (const auto &record : m_script->conversations)
        open += record.closed ? 0 : 1;
    return open;
}

QList<ScriptedInstall> ScriptedLlmRuntime::installs() const
{
    return m_script->installs;
}

QList<std::pair<int, PreferredBackend>> ScriptedLlmRuntime::activeModelRequests() const
{
    return m_script->activeModelRequests;
}

bool ScriptedLlmRuntime::modelClosed() const
{
    return m_script->modelClosed;
}

// Empty again after a stop or close of the conversation, but not when the test ends the reply
// through the sink.
std::optional<LlmReplySink> ScriptedLlmRuntime::heldReply() const
{
    return m_script->heldReply;
}

int ScriptedLlmRuntime::queuedReplies() const
{
    return int(m_script->replies.size());
}

QCoro::Task<void> ScriptedLlmRuntime::install(RuntimeModelType modelType, RuntimeFileType fileType, QString path)
{
    m_script->installs.append({modelType, fileType, path});
    markInstalled(QFileInfo(path).fileName());
    co_return;
}

QCoro::Task<std::shared_ptr<LlmInferenceModel>> ScriptedLlmRuntime::activeModel(int maxTokens,
                                                                                 PreferredBackend backend)
{
    // Recorded before the installed check, so a request that returns null still shows up in the
    // list.
    m_script->activeModelRequests.append({maxTokens, backend});
    if (m_script->installed.isEmpty())
        co_return std::shared_ptr<LlmInferenceModel>();
    co_return std::shared_ptr<LlmInferenceModel>(std::make_shared<ScriptedModel>(m_script));
}

QCoro::Task<bool> ScriptedLlmRuntime::isInstalled(QString fileName)
{
    co_return m_script->installed.contains(fileName);
}

QCoro::Task<void> ScriptedLlmRuntime::uninstall(QString fileName)
{
    m_script->installed.removeAll(fileName);
    co_return;
}

} // namespace orvane
