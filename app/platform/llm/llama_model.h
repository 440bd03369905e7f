#pragma once

// The model that LlamaRuntime opens and its conversations (see llama_runtime.h). Private to the
// runtime.

#include "platform/llm/llm_runtime.h"

#include <QString>

#include <memory>

namespace orvane {

/// Opens the GGUF model at `path` with a context of `maxTokens` tokens computed with `threads`
/// threads, blocking the calling (worker) thread. Throws LlmRuntimeException naming the model.
std::shared_ptr<LlmInferenceModel> openLlamaModel(const QString &path, int maxTokens, int threads);

} // namespace orvane
