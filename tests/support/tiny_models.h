#pragma once

// Tiny engine models made by the tests, never fetched: each runs in the real engine in a moment
// and gives a known output. Their attention and feed-forward weights are zero, so every layer
// passes its input through unchanged, and the embeddings alone force a fixed chain of tokens:
// - speech (whisper.cpp, real multilingual vocabulary size, one layer of width 64): the output
//   projection is tied to the token embedding, and the decoder's positional embedding points each
//   position at the next token of the chain, whatever the audio says;
// - language (llama.cpp GGUF, llama architecture, byte tokens plus a few word pieces, a chat
//   template of its own): each token's embedding points the separate output projection at its
//   successor, from the template's assistant marker to the end of text. One character of the
//   reply comes as two byte tokens, so a piece boundary falls inside it.
// The GGUF is written with the engine library's own writer (lm_gguf_*), which must be loadable.

#include <QString>

namespace orvane::test {

/// What the tiny speech model says of any audio (before the recogniser's trimming).
QString tinyWhisperText();

/// The size of a generated speech model. The decoder always forces the known text; a random
/// encoder gives a model that costs what a real one of its size costs (the benchmark's "base").
struct WhisperModelShape {
    int width = 64;
    int heads = 2;
    int layers = 1;
    bool randomEncoder = false;
    /// Says of any audio what whisper says of silence, " [BLANK_AUDIO]" (an annotation the
    /// recogniser's cleaning removes), instead of the known text.
    bool hearsSilence = false;

    /// whisper.cpp's "base" size: width 512, 8 heads, 6 layers, random encoder weights.
    static WhisperModelShape base() { return {512, 8, 6, true}; }
};

/// Writes the tiny speech model to `path` (about 7 MB), or one of `shape`.
void writeTinyWhisperModel(const QString &path, const WhisperModelShape &shape = {});

/// The reply of the tiny language model to any prompt: a title line and two "- " lines.
QString tinyLlamaReply();

/// How the tiny language model differs from the usual one.
struct TinyLlamaOptions {
    /// general.architecture (the metadata keys follow it).
    QString architecture = QStringLiteral("llama");
    /// tokenizer.chat_template; empty: none.
    QString chatTemplate = QStringLiteral(
        "{{ bos_token }}{% for message in messages %}<|user|>{{ message['content'] }}<|end|>{% endfor %}"
        "{% if add_generation_prompt %}<|assistant|>{% endif %}");
    /// The last piece of the reply repeats until the context is full, instead of ending the text:
    /// a reply long enough to be stopped halfway.
    bool endless = false;
};

/// Writes the tiny language model to `path` as a GGUF file. Throws EngineUnavailableException when
/// the engine library cannot be opened, std::runtime_error when the file cannot be written.
void writeTinyLlamaModel(const QString &path, const TinyLlamaOptions &options = {});

} // namespace orvane::test
