#pragma once

#include <QString>

namespace orvane::bench {

/// WhisperEngine on a WAV of `seconds` (10 minutes) with a "base"-size model and `threads`
/// threads (6): prints the real-time factor.
void whisperRealTimeFactor(const QString &folder, int seconds = 600, int threads = 6);

/// LlamaRuntime against a bare llama_decode loop over the same model and context: prints the
/// ratio of their times per token.
void llamaOverhead(const QString &folder);

} // namespace orvane::bench
