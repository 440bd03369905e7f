#pragma once

// A language-model runtime for tests. Replies are scripted in advance and delivered piece by piece
// from a thread of their own, as a native runtime would, through LlmReply; a reply can also be
// held open so that the test feeds it and watches the reader. Everything the runtime was asked is
// recorded.
//
//   ScriptedLlmRuntime runtime;
//   runtime.queueReply({.pieces = {"# Title", "\n\nBody"}});
//   runtime.queueReply({.pieces = {"Partial"}, .held = true});   // the test ends it later
//   auto model = syncWait(runtime.activeModel(8192, PreferredBackend::cpu));

#include "platform/llm/llm_reply.h"
#include "platform/llm/llm_runtime.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orvane {

/// One scripted reply.
struct ScriptedReply {
    /// The pieces, in order.
    QStringList pieces;
    /// When set, the reply fails with this message after its pieces.
    std::optional<QString> failure;
    /// Stays open after its pieces until the test ends it through heldReply() or the
    /// conversation is stopped.
    bool held = false;
};

/// What one conversation was asked.
struct ScriptedConversationRecord {
    LlmSampling sampling;
    QStringList queries;
    int stopCalls = 0;
    bool closed = false;
};

/// One install call.
struct ScriptedInstall {
    RuntimeModelType modelType;
    RuntimeFileType fileType;
    QString path;
};

class ScriptedLlmRuntime final : public LlmRuntime
{
public:
    ScriptedLlmRuntime();
    ~ScriptedLlmRuntime() override;
    ScriptedLlmRuntime(const ScriptedLlmRuntime &) = delete;
    ScriptedLlmRuntime &operator=(const ScriptedLlmRuntime &) = delete;

    /// Adds a reply; replies are used in order by response() and streamResponse(). A reply asked
    /// for when none is left fails.
    void queueReply(ScriptedReply reply);
    /// Adds one single-piece reply per text.
    void queueTexts(const QStringList &texts);
    /// The next openConversation fails with `message`.
    void failNextOpen(QString message);
    /// The next addQuery fails with `message`.
    void failNextQuery(QString message);
    /// The next openConversation waits until releaseOpen.
    void holdNextOpen();
    /// Lets a held openConversation complete.
    void releaseOpen();
    /// Whether an openConversation is waiting for releaseOpen.
    bool isOpenHeld() const;
    /// Marks a model as installed under `fileName` without an install call.
    void markInstalled(const QString &fileName);

    /// Every conversation opened, in order.
    QList<ScriptedConversationRecord> conversations() const;
    /// Conversations opened and not closed.
    int openConversationCount() const;
    /// Every install call, in order.
    QList<ScriptedInstall> installs() const;
    /// The arguments of every activeModel call, in order.
    QList<std::pair<int, PreferredBackend>> activeModelRequests() const;
    /// Whether a model opened by activeModel was closed.
    bool modelClosed() const;
    /// The sink of the held reply being read, if any: the test adds pieces and ends it.
    std::optional<LlmReplySink> heldReply() const;
    /// Replies still queued.
    int queuedReplies() const;

    QCoro::Task<void> install(RuntimeModelType modelType, RuntimeFileType fileType, QString path) override;
    QCoro::Task<std::shared_ptr<LlmInferenceModel>> activeModel(int maxTokens, PreferredBackend backend) override;
    QCoro::Task<bool> isInstalled(QString fileName) override;
    QCoro::Task<void> uninstall(QString fileName) override;

    struct Script;

private:
    std::shared_ptr<Script> m_script;
};

} // namespace orvane
