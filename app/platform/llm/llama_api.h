#pragma once

// The functions of the llama engine library that the runtime calls, resolved once the library is
// open (see EngineLibrary). Only the runtime's own sources read this header: it needs the
// engine's headers, which no other part of the app may see.

#include <llama.h>
#include <gguf.h>
#include <orvane_llama_chat.h>

#include <string>

namespace orvane {

struct LlamaApi {
    decltype(&llama_backend_init) backendInit;
    decltype(&llama_model_default_params) modelDefaultParams;
    decltype(&llama_context_default_params) contextDefaultParams;
    decltype(&llama_model_load_from_file) modelLoad;
    decltype(&llama_model_free) modelFree;
    decltype(&llama_init_from_model) contextInit;
    decltype(&llama_free) contextFree;
    decltype(&llama_n_ctx) contextLength;
    decltype(&llama_n_batch) batchLength;
    decltype(&llama_get_memory) memory;
    decltype(&llama_memory_clear) memoryClear;
    decltype(&llama_model_get_vocab) vocab;
    decltype(&llama_model_chat_template) chatTemplate;
    decltype(&llama_chat_apply_template) chatApplyTemplate;
    decltype(&llama_tokenize) tokenize;
    decltype(&llama_token_to_piece) tokenToPiece;
    decltype(&llama_vocab_is_eog) isEndOfGeneration;
    decltype(&llama_batch_get_one) batchGetOne;
    decltype(&llama_decode) decode;
    decltype(&llama_sampler_chain_default_params) samplerChainDefaultParams;
    decltype(&llama_sampler_chain_init) samplerChainInit;
    decltype(&llama_sampler_chain_add) samplerChainAdd;
    decltype(&llama_sampler_init_top_k) samplerTopK;
    decltype(&llama_sampler_init_temp) samplerTemperature;
    decltype(&llama_sampler_init_dist) samplerDist;
    decltype(&llama_sampler_sample) samplerSample;
    decltype(&llama_sampler_free) samplerFree;
    decltype(&lm_gguf_init_from_file) ggufOpen;
    decltype(&lm_gguf_find_key) ggufFindKey;
    decltype(&lm_gguf_get_val_str) ggufString;
    decltype(&lm_gguf_free) ggufFree;
    decltype(&orvane_llama_chat_render) chatRender;
    decltype(&orvane_llama_chat_free) chatFree;

    /// The library's functions, the backend started and its log routed away from stderr. Throws
    /// EngineUnavailableException (the processor text when the processor cannot run it).
    static const LlamaApi &get();

    /// The first error the engine logged on the calling thread since clearLastError, or "".
    static std::string lastError();
    /// Forgets the calling thread's last error.
    static void clearLastError();
};

} // namespace orvane
