/*
 * Writes a one-layer llama model whose next token depends only on the current one. The vocabulary
 * is built first, because its token ids index the embedding and output tables and also give the
 * reply as a chain of ids. Metadata and tokenizer arrays then go into a GGUF context, the tensors
 * are created in a separate ggml context and registered with it, and the chain is set in their
 * data before the file is written. Every library call goes through function pointers looked up in
 * the engine library, so that library must be available before anything else happens.
 */
#include "support/tiny_models.h"

#include "platform/engines/engine_library.h"

#include <QFile>

#include <ggml.h>
#include <gguf.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::test {

namespace {

constexpr int kEmbedding = 64;
constexpr int kFeedForward = 128;
constexpr int kHeads = 4;

// These numbers are stored unchanged as the file's token types, so they must keep the values that
// llama.cpp gives them.
enum TokenType { normal = 1, unknown = 2, control = 3, byte = 6 };

struct Token {
    std::string text;
    TokenType type;
};

// The reply, as the chain of tokens that makes it (spaces written as SentencePiece's "▁"), and
// the two byte tokens that carry "é".
const std::vector<std::string> kPieces{"Weekly\xE2\x96\x81" "caf", "<0xC3>", "<0xA9>",
                                       "\xE2\x96\x81sync\n-\xE2\x96\x81" "Budget\xE2\x96\x81" "approved\xE2\x96\x81"
                                       "for\xE2\x96\x81the\xE2\x96\x81quarter",
                                       "\n-\xE2\x96\x81Hiring\xE2\x96\x81paused\xE2\x96\x81until\xE2\x96\x81spring"};

// A token's position in the list is its id. The default endOfText of 2 therefore holds only while
// "</s>" stays third.
struct Vocabulary {
    std::vector<Token> tokens;
    int assistant = 0;
    int endOfText = 2;
    std::vector<int> chain; // the reply's tokens, in order
};

Vocabulary vocabulary()
{
    Vocabulary v;
    v.tokens = {{"<unk>", unknown}, {"<s>", control}, {"</s>", control}};
    for (int b = 0; b < 256; ++b) {
        char name[8];
        std::snprintf(name, sizeof name, "<0x%02X>", b);
        v.tokens.push_back({name, byte});
    }
    v.tokens.push_back({"<|user|>", control});
    v.tokens.push_back({"<|end|>", control});
    v.assistant = int(v.tokens.size());
    v.tokens.push_back({"<|assistant|>", control});
    for (const std::string &piece : kPieces) {
        if (piece.rfind("<0x", 0) == 0) {
            // Byte tokens follow the three special ones, so byte b has id 3 + b: "<0xC3>" gives 3
            // + 195 = 198. The token already exists and is only referenced, not added again.
            v.chain.push_back(3 + int(std::stoi(piece.substr(3, 2), nullptr, 16)));
            continue;
        }
        v.chain.push_back(int(v.tokens.size()));
        v.tokens.push_back({piece, normal});
    }
    return v;
}

// The writer's functions, from the engine library.
struct Gguf {
    decltype(&lm_ggml_init) init;
    decltype(&lm_ggml_free) free;
    decltype(&lm_ggml_new_tensor_1d) tensor1d;
    decltype(&lm_ggml_new_tensor_2d) tensor2d;
    decltype(&lm_ggml_set_name) setName;
    decltype(&lm_gguf_init_empty) empty;
    decltype(&lm_gguf_free) close;
    decltype(&lm_gguf_set_val_str) setString;
    decltype(&lm_gguf_set_val_u32) setU32;
    decltype(&lm_gguf_set_val_f32) setF32;
    decltype(&lm_gguf_set_arr_str) setStrings;
    decltype(&lm_gguf_set_arr_data) setArray;
    decltype(&lm_gguf_add_tensor) addTensor;
    decltype(&lm_gguf_write_to_file) write;

    // The member types come from the library's header, but the names are plain strings the
    // compiler cannot compare with them, so each name must match its member's declaration.
    Gguf()
    {
        const EngineLibrary &library = EngineLibrary::get(EngineKind::llama);
        init = library.function<decltype(init)>("lm_ggml_init");
        free = library.function<decltype(free)>("lm_ggml_free");
        tensor1d = library.function<decltype(tensor1d)>("lm_ggml_new_tensor_1d");
        tensor2d = library.function<decltype(tensor2d)>("lm_ggml_new_tensor_2d");
        setName = library.function<decltype(setName)>("lm_ggml_set_name");
        empty = library.function<decltype(empty)>("lm_gguf_init_empty");
        close = library.function<decltype(close)>("lm_gguf_free");
        setString = library.function<decltype(setString)>("lm_gguf_set_val_str");
        setU32 = library.function<decltype(setU32)>("lm_gguf_set_val_u32");
        setF32 = library.function<decltype(setF32)>("lm_gguf_set_val_f32");
        setStrings = library.function<decltype(setStrings)>("lm_gguf_set_arr_str");
        setArray = library.function<decltype(setArray)>("lm_gguf_set_arr_data");
        addTensor = library.function<decltype(addTensor)>("lm_gguf_add_tensor");
        write = library.function<decltype(write)>("lm_gguf_write_to_file");
    }
};

} // namespace

// Must spell the same text as kPieces, with "▁" read as a space and the bytes C3 A9 as "é"; a
// change to one needs the same change in the other.
QString tinyLlamaReply()
{
    return QStringLiteral("Weekly caf\u00e9 sync\n- Budget approved for the quarter\n- Hiring paused until spring");
}

void writeTinyLlamaModel(const QString &path, const TinyLlamaOptions &options)
{
    const Gguf api;
    const Vocabulary v = vocabulary();
    const int vocab = int(v.tokens.size());
    const std::string arch = options.architecture.toStdString();

    lm_gguf_context *gguf = api.empty();
    // Frees the context on every exit, including the throws below. The api object is declared
    // earlier and so outlives both owners.
    const std::unique_ptr<lm_gguf_context, decltype(api.close)> ggufOwner(gguf, api.close);
    const auto key = [&arch](const char *name) { return arch + "." + name; };
    api.setString(gguf, "general.architecture", arch.c_str());
    api.setString(gguf, "general.name", "Orvane tiny test model");
    api.setU32(gguf, key("context_length").c_str(), 8192);
    api.setU32(gguf, key("embedding_length").c_str(), kEmbedding);
    api.setU32(gguf, key("block_count").c_str(), 1);
    api.setU32(gguf, key("feed_forward_length").c_str(), kFeedForward);
    api.setU32(gguf, key("attention.head_count").c_str(), kHeads);
    api.setU32(gguf, key("attention.head_count_kv").c_str(), kHeads);
    api.setU32(gguf, key("rope.dimension_count").c_str(), kEmbedding / kHeads);
    api.setF32(gguf, key("attention.layer_norm_rms_epsilon").c_str(), 1e-5f);
    api.setString(gguf, "tokenizer.ggml.model", "llama");
    // Three parallel arrays indexed by token id. The text pointers refer to strings inside v,
    // whose token list must not change until they have been handed over.
    std::vector<const char *> texts;
    std::vector<float> scores;
    std::vector<std::int32_t> types;
    for (const Token &token : v.tokens) {
        texts.push_back(token.text.c_str());
        scores.push_back(0.0f);
        types.push_back(token.type);
    }
    api.setStrings(gguf, "tokenizer.ggml.tokens", texts.data(), texts.size());
    api.setArray(gguf, "tokenizer.ggml.scores", LM_GGUF_TYPE_FLOAT32, scores.data(), scores.size());
    api.setArray(gguf, "tokenizer.ggml.token_type", LM_GGUF_TYPE_INT32, types.data(), types.size());
    api.setU32(gguf, "tokenizer.ggml.unknown_token_id", 0);
    api.setU32(gguf, "tokenizer.ggml.bos_token_id", 1);
    api.setU32(gguf, "tokenizer.ggml.eos_token_id", std::uint32_t(v.endOfText));
    const std::string chatTemplate = options.chatTemplate.toStdString();
    // With no template the key is left out altogether, rather than stored as an empty string.
    if (!chatTemplate.empty())
        api.setString(gguf, "tokenizer.chat_template", chatTemplate.c_str());

    // Room for four vocabulary-sized float tables plus 4 MiB. With 265 tokens that is 271360 +
    // 4194304 bytes; the two real tables take half of the first part, and the rest serves the
    // layer's weights and ggml's own records.
    const std::size_t bytes = 4 * std::size_t(vocab) * kEmbedding * sizeof(float) + 64 * 1024 * 1024 / 16;
    // The final false (no_alloc) makes ggml allocate tensor data from this pool, so the data
    // pointers used below are valid.
    lm_ggml_context *ggml = api.init({bytes, nullptr, false});
    if (!ggml)
        throw std::runtime_error("cannot make the tiny language model's tensors");
    const std::unique_ptr<lm_ggml_context, decltype(api.free)> ggmlOwner(ggml, api.free);
    // An ne1 of 0 asks for a one-dimensional tensor. Every element is set, since the pool's memory
    // is not cleared, and the returned pointer allows changes after registration, because the
    // values are read only when the file is written.
    const auto add = [&](const char *name, int ne0, int ne1, float value) {
        lm_ggml_tensor *tensor = ne1 > 0 ? api.tensor2d(ggml, LM_GGML_TYPE_F32, ne0, ne1)
                                         : api.tensor1d(ggml, LM_GGML_TYPE_F32, ne0);
        api.setName(tensor, name);
        auto *data = static_cast<float *>(tensor->data);
        const std::size_t count = std::size_t(ne0) * std::size_t(ne1 > 0 ? ne1 : 1);
        for (std::size_t i = 0; i < count; ++i)
            data[i] = value;
        api.addTensor(gguf, tensor);
        return data;
    };

    // Step k of the chain: the token before it (the assistant marker first) owns dimension k,
    // and the output row of the token it must produce reads that dimension.
    float *embeddings = add("token_embd.weight", kEmbedding, vocab, 0.0f);
    float *output = add("output.weight", kEmbedding, vocab, 0.0f);
    std::vector<int> from{v.assistant};
    from.insert(from.end(), v.chain.begin(), v.chain.end());
    std::vector<int> to = v.chain;
    // In the endless case the last piece becomes its own successor, so the end-of-text token is
    // never forced.
    to.push_back(options.endless ? v.chain.back() : v.endOfText);
    // Step 0 links the assistant marker, id 261, to the first piece, id 262, by setting embedding
    // element 261 * 64 + 0 and output element 262 * 64 + 0. Normalising a vector with a single 1
    // in 64 dimensions scales it to about 8, so the wanted token scores about 80 and the others 0.
    // Chain tokens must be distinct, or one would have two equally strong successors, and there
    // may be at most kEmbedding steps; six are used.
    for (std::size_t k = 0; k < from.size(); ++k) {
        embeddings[std::size_t(from[k]) * kEmbedding + k] = 1.0f;
        output[std::size_t(to[k]) * kEmbedding + k] = 10.0f;
    }
    // Must not be zero like the attention weights: it multiplies the final vector, and zeros would
    // erase the chain's signal before the output projection.
    add("output_norm.weight", kEmbedding, 0, 1.0f);
    add("blk.0.attn_norm.weight", kEmbedding, 0, 1.0f);
    add("blk.0.attn_q.weight", kEmbedding, kEmbedding, 0.0f);
    add("blk.0.attn_k.weight", kEmbedding, kEmbedding, 0.0f);
    add("blk.0.attn_v.weight", kEmbedding, kEmbedding, 0.0f);
    add("blk.0.attn_output.weight", kEmbedding, kEmbedding, 0.0f);
    add("blk.0.ffn_norm.weight", kEmbedding, 0, 1.0f);
    add("blk.0.ffn_gate.weight", kEmbedding, kFeedForward, 0.0f);
    add("blk.0.ffn_up.weight", kEmbedding, kFeedForward, 0.0f);
    add("blk.0.ffn_down.weight", kFeedForward, kEmbedding, 0.0f);

    // The false asks for tensor data as well as metadata, so the ggml context must still be alive
    // here.
    if (!api.write(gguf, QFile::encodeName(path).constData(), false))
        throw std::runtime_error("cannot write the tiny language model");
}

} // namespace orvane::test
