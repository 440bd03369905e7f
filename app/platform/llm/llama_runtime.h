#pragma once

// The language-model runtime of the app: llama.cpp, from the engine library opened at run time
// (see EngineLibrary), on the CPU, over GGUF model files.
// - install records where a model file lies (nothing is copied); the file must be a GGUF file.
//   A model counts as installed only while its file is there with a length above 0.
// - activeModel opens the installed model with one context of `maxTokens` tokens. The GPU is
//   never used: this build of the engine has only its CPU backend.
// - every conversation starts from an empty context and samples with its own chain (top-k,
//   temperature, then a draw seeded with the conversation's seed). The prompt is the model's own
//   chat template applied to the query; a model whose template cannot be rendered fails, it is
//   never sent the bare text.
// - the generations of one model run one at a time, in the order they were asked for.

#include "platform/llm/llm_runtime.h"

#include <QMap>
#include <QString>

namespace orvane {

class LlamaRuntime final : public LlmRuntime
{
public:
    /// A runtime whose models compute with `threads` threads; 0: as many as the processor has
    /// cores to spare, at most 8.
    explicit LlamaRuntime(int threads = 0);
    ~LlamaRuntime() override;

    /// Records `path` as the active model under its file name. Throws LlmRuntimeException for
    /// another file type or a file that is missing, empty or not a GGUF file.
    QCoro::Task<void> install(RuntimeModelType modelType, RuntimeFileType fileType, QString path) override;
    /// Opens the active model (on a worker). Throws LlmRuntimeException when the processor cannot
    /// run the engine or the model cannot be opened (the message names the model).
    QCoro::Task<std::shared_ptr<LlmInferenceModel>> activeModel(int maxTokens, PreferredBackend backend) override;
    /// Whether `fileName` was installed and its file is still there, longer than 0 bytes.
    QCoro::Task<bool> isInstalled(QString fileName) override;
    /// Forgets the installation of `fileName`.
    QCoro::Task<void> uninstall(QString fileName) override;

private:
    int m_threads;
    QMap<QString, QString> m_installed; // file name -> path
    QString m_active;
};

} // namespace orvane
