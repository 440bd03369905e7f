#pragma once

#include <QString>

namespace orvane::bench {

/// WhisperEngine on a 10-minute WAV with a "base"-size model: prints the real-time factor.
void whisperRealTimeFactor(const QString &folder);

/// LlamaRuntime against a bare llama_decode loop over the same model and context: prints the
/// ratio of their times per token.
void llamaOverhead(const QString &folder);

} // namespace orvane::bench
