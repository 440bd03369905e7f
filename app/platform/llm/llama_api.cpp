/*
 * Fills one process-wide table with the engine's functions and catches the engine's error output
 * for its callers. The first successful get() opens the library, looks up each function by name,
 * redirects the log and starts the backend; later calls return the same table. Errors go to a slot
 * per thread, so a caller clears the slot, makes an engine call and reads the slot, all on one
 * thread.
 */
#include "platform/llm/llama_api.h"

#include "platform/engines/engine_library.h"

#include <memory>
#include <mutex>

namespace orvane {

namespace {

// The engine's errors, kept per thread so that a failed load can say what was wrong; everything
// else it prints is dropped.
thread_local std::string t_lastError;

// The engine calls this on the thread that logs, so an error logged on another thread does not
// show up in the caller's lastError().
void engineLog(enum lm_ggml_log_level level, const char *text, void *)
{
    // The first error is the cause; the engine's later lines only say that loading failed.
    if (level == LM_GGML_LOG_LEVEL_ERROR && text && t_lastError.empty()) {
        t_lastError = text;
        // The text is placed inside a longer sentence, so trailing line ends and blanks go. A line
        // made only of them leaves the slot empty, and the next error is still taken.
        while (!t_lastError.empty() && (t_lastError.back() == '\n' || t_lastError.back() == ' '))
            t_lastError.pop_back();
    }
}

// F is deduced from the slot, so the pointer type comes from the engine's own declaration and only
// the name is given by hand. A missing function throws.
template<typename F>
void resolve(const EngineLibrary &library, F &slot, const char *name)
{
    slot = library.function<F>(name);
}

} // namespace

const LlamaApi &LlamaApi::get()
{
    static std::mutex mutex;
    static std::unique_ptr<LlamaApi> api;
    const std::lock_guard lock(mutex);
    // Set only once everything below has succeeded. A throw on the way leaves it null, and the
    // next call starts again from the top.
    if (api)
        return *api;
    const EngineLibrary &library = EngineLibrary::get(EngineKind::llama);
    auto made = std::make_unique<LlamaApi>();
    resolve(library, made->backendInit, "llama_backend_init");
    resolve(library, made->modelDefaultParams, "llama_model_default_params");
    resolve(library, made->contextDefaultParams, "llama_context_default_params");
    resolve(library, made->modelLoad, "llama_model_load_from_file");
    resolve(library, made->modelFree, "llama_model_free");
    resolve(library, made->contextInit, "llama_init_from_model");
    resolve(library, made->contextFree, "llama_free");
    resolve(library, made->contextLength, "llama_n_ctx");
    resolve(library, made->batchLength, "llama_n_batch");
    resolve(library, made->memory, "llama_get_memory");
    resolve(library, made->memoryClear, "llama_memory_clear");
    resolve(library, made->vocab, "llama_model_get_vocab");
    resolve(library, made->chatTemplate, "llama_model_chat_template");
    resolve(library, made->chatApplyTemplate, "llama_chat_apply_template");
    resolve(library, made->tokenize, "llama_tokenize");
    resolve(library, made->tokenToPiece, "llama_token_to_piece");
    resolve(library, made->isEndOfGeneration, "llama_vocab_is_eog");
    resolve(library, made->batchGetOne, "llama_batch_get_one");
    resolve(library, made->decode, "llama_decode");
    resolve(library, made->samplerChainDefaultParams, "llama_sampler_chain_default_params");
    resolve(library, made->samplerChainInit, "llama_sampler_chain_init");
    resolve(library, made->samplerChainAdd, "llama_sampler_chain_add");
    resolve(library, made->samplerTopK, "llama_sampler_init_top_k");
    resolve(library, made->samplerTemperature, "llama_sampler_init_temp");
    resolve(library, made->samplerDist, "llama_sampler_init_dist");
    resolve(library, made->samplerSample, "llama_sampler_sample");
    resolve(library, made->samplerFree, "llama_sampler_free");
    resolve(library, made->ggufOpen, "lm_gguf_init_from_file");
    resolve(library, made->ggufFindKey, "lm_gguf_find_key");
    resolve(library, made->ggufString, "lm_gguf_get_val_str");
    resolve(library, made->ggufFree, "lm_gguf_free");
    resolve(library, made->chatRender, "orvane_llama_chat_render");
    resolve(library, made->chatFree, "orvane_llama_chat_free");
    // Installed before the backend starts, so that what the start prints already goes through
    // engineLog.
    library.function<decltype(&llama_log_set)>("llama_log_set")(engineLog, nullptr);
    made->backendInit();
    api = std::move(made);
    return *api;
}

std::string LlamaApi::lastError()
{
    return t_lastError;
}

void LlamaApi::clearLastError()
{
    t_lastError.clear();
}

} // namespace orvane
