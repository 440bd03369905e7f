#pragma once

// The on-device language-model runtime as the capture pipeline uses it: model files are installed,
// the installed model is opened with a context length and a preferred backend, and each request
// runs in a conversation with its own sampling. The runtime generates on native threads; replies
// reach the caller on the UI thread (see LlmReply). LlamaRuntime is the runtime of the app (llama.cpp
// over GGUF files); ScriptedLlmRuntime stands in for tests that script the replies.
//
//   auto open = model->openConversation({1, 40, 0.6});
//   auto conversation = co_await open;
//   auto query = conversation->addQuery(prompt);
//   co_await query;
//   auto reply = conversation->response();
//   const QString text = co_await reply;
//   auto close = conversation->close();
//   co_await close;

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace orvane {

/// How the runtime treats a model.
enum class RuntimeModelType {
    gemmaIt, ///< a Gemma instruction-tuned model
    general, ///< any other model
};

/// The format of a model file.
enum class RuntimeFileType {
    gguf, ///< a GGUF file (llama.cpp)
};

/// Where the runtime should run a model; it falls back to the CPU when the GPU is not usable.
enum class PreferredBackend { cpu, gpu };

/// The sampling of one conversation.
struct LlmSampling {
    int randomSeed = 1;
    int topK = 40;
    double temperature = 0.6;

    bool operator==(const LlmSampling &) const = default;
};

/// Receives one piece of a streamed reply, on the UI thread.
using LlmPieceCallback = std::function<void(const QString &piece)>;

/// One conversation with an opened model. Its operations are called one at a time from the UI
/// thread, except stop, which may come while a reply is being read.
class LlmConversation
{
public:
    virtual ~LlmConversation() = default;

    /// Adds one user message holding only `text`.
    virtual QCoro::Task<void> addQuery(QString text) = 0;
    /// Generates the reply to the messages added so far and completes with all of it.
    /// Throws LlmRuntimeException when generation fails.
    virtual QCoro::Task<QString> response() = 0;
    /// Generates the reply and hands each piece to `onPiece` in order, on the UI thread;
    /// completes when the reply has ended. Throws LlmRuntimeException when generation fails (no
    /// piece follows the failure).
    virtual QCoro::Task<void> streamResponse(LlmPieceCallback onPiece) = 0;
    /// Asks the runtime to stop generating; the reply being read then ends with what was
    /// generated so far.
    virtual QCoro::Task<void> stop() = 0;
    /// Ends the conversation and frees what the runtime holds for it.
    virtual QCoro::Task<void> close() = 0;
};

/// A model opened by the runtime for generation.
class LlmInferenceModel
{
public:
    virtual ~LlmInferenceModel() = default;

    /// Opens a conversation with `sampling`.
    virtual QCoro::Task<std::shared_ptr<LlmConversation>> openConversation(LlmSampling sampling) = 0;
    /// Closes the model; its conversations must be closed first.
    virtual QCoro::Task<void> close() = 0;
};

/// The runtime.
class LlmRuntime
{
public:
    virtual ~LlmRuntime() = default;

    /// Installs the model file at `path` as the runtime's active model, under its file name.
    virtual QCoro::Task<void> install(RuntimeModelType modelType, RuntimeFileType fileType, QString path) = 0;
    /// Opens the active model with a context of `maxTokens` tokens on the preferred backend;
    /// null when no model is installed.
    virtual QCoro::Task<std::shared_ptr<LlmInferenceModel>> activeModel(int maxTokens, PreferredBackend backend) = 0;
    /// Whether a model is installed under `fileName`.
    virtual QCoro::Task<bool> isInstalled(QString fileName) = 0;
    /// Removes the installation of `fileName`; nothing happens when there is none.
    virtual QCoro::Task<void> uninstall(QString fileName) = 0;
};

} // namespace orvane
