/*
 * Times a streamed LlamaRuntime answer against a plain llama.cpp loop and prints the ratio of the
 * best times. Both sides use the same model file, prompt, context size and thread count. Each
 * round runs the runtime first and then bareLoop(), which loads its own model and context from the
 * file. Loading and prompt preparation in bareLoop() stay outside its timer, so its figure covers
 * decoding, sampling and turning tokens into text.
 */
#include "benchmarks.h"

#include "platform/engines/engine_library.h"
#include "platform/llm/llama_runtime.h"

#include "support/sync_wait.h"
#include "support/tiny_models.h"

#include <QElapsedTimer>
#include <QFile>

#include <llama.h>
#include <orvane_llama_chat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace orvane::bench {

namespace {

// Shared by both sides. It also sets the amount of work, since bareLoop() generates until this
// many positions are used.
constexpr int kContext = 2048;
constexpr int kThreads = 4;
constexpr int kRounds = 5;
// A loaded machine can be slow; the figure waits rather than gives up.
constexpr std::chrono::minutes kPatience{10};
const QString kPrompt = QStringLiteral("Summarise the meeting.");

// Looks a function up by name in the loaded engine library. `F` comes from decltype of the
// header's declaration, and the string must name that same function, because the compiler cannot
// compare the two.
template<typename F>
F fn(const char *name)
{
    return EngineLibrary::get(EngineKind::llama).function<F>(name);
}

// The same work without the runtime: render, tokenize, decode the prompt, then sample and decode
// one token at a time until the context is full. Returns seconds and the tokens generated.
std::pair<double, int> bareLoop(const QString &path)
{
    fn<decltype(&llama_backend_init)>("llama_backend_init")();
    llama_model_params modelParams = fn<decltype(&llama_model_default_params)>("llama_model_default_params")();
    // Keeps every layer on the processor, to match PreferredBackend::cpu on the runtime side.
    modelParams.n_gpu_layers = 0;
    const QByteArray file = QFile::encodeName(path);
    llama_model *model = fn<decltype(&llama_model_load_from_file)>("llama_model_load_from_file")(file.constData(),
                                                                                                  modelParams);
    llama_context_params contextParams = fn<decltype(&llama_context_default_params)>("llama_context_default_params")();
    contextParams.n_ctx = kContext;
    // A batch as large as the context lets the whole prompt go into one llama_decode call;
    // llama.cpp then splits it into steps of at most 512 tokens.
    contextParams.n_batch = kContext;
    contextParams.n_ubatch = 512;
    contextParams.n_seq_max = 1;
    contextParams.n_threads = kThreads;
    contextParams.n_threads_batch = kThreads;
    contextParams.no_perf = true;
    llama_context *context = fn<decltype(&llama_init_from_model)>("llama_init_from_model")(model, contextParams);
    const llama_vocab *vocab = fn<decltype(&llama_model_get_vocab)>("llama_model_get_vocab")(model);

    char *rendered = nullptr;
    const QByteArray text = kPrompt.toUtf8();
    fn<decltype(&orvane_llama_chat_render)>("orvane_llama_chat_render")(model, text.constData(), &rendered);
    // Copied before the free below releases the buffer; a null result becomes an empty prompt.
    const std::string prompt = rendered ? rendered : "";
    fn<decltype(&orvane_llama_chat_free)>("orvane_llama_chat_free")(rendered);
    // The 16 extra places leave room for special tokens added to the text's own.
    std::vector<llama_token> tokens(prompt.size() + 16);
    const int count = fn<decltype(&llama_tokenize)>("llama_tokenize")(vocab, prompt.data(), int(prompt.size()),
                                                                      tokens.data(), int(tokens.size()), true, true);
    // llama_tokenize returns a negative number when the tokens do not fit; without the clamp, the
    // cast would turn it into a huge size.
    tokens.resize(std::size_t(std::max(count, 0)));

    auto *sampler = fn<decltype(&llama_sampler_init_greedy)>("llama_sampler_init_greedy")();
    // Looked up before the timer starts, so that finding the symbols is not part of the measured
    // time.
    const auto decode = fn<decltype(&llama_decode)>("llama_decode");
    const auto batchOne = fn<decltype(&llama_batch_get_one)>("llama_batch_get_one");
    const auto sample = fn<decltype(&llama_sampler_sample)>("llama_sampler_sample");
    const auto piece = fn<decltype(&llama_token_to_piece)>("llama_token_to_piece");

    QElapsedTimer timer;
    timer.start();
    decode(context, batchOne(tokens.data(), int(tokens.size())));
    int position = int(tokens.size());
    int generated = 0;
    char buffer[128];
    // Stops on a full context only, whatever token is sampled. A prompt of 48 tokens gives 2048 -
    // 48 = 2000 generated tokens but 1999 decodes in the loop, as the last token is sampled and
    // not fed back.
    while (position < kContext) {
        llama_token token = sample(sampler, context, -1);
        // The text is thrown away; the call is here so that the bare side also pays for turning
        // tokens into text.
        piece(vocab, token, buffer, int(sizeof buffer), 0, false);
        ++generated;
        if (++position >= kContext)
            break;
        decode(context, batchOne(&token, 1));
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // The context refers to the model, so the model is freed last.
    fn<decltype(&llama_sampler_free)>("llama_sampler_free")(sampler);
    fn<decltype(&llama_free)>("llama_free")(context);
    fn<decltype(&llama_model_free)>("llama_model_free")(model);
    return {seconds, generated};
}

} // namespace

void llamaOverhead(const QString &folder)
{
    const QString path = folder + QStringLiteral("/endless.gguf");
    test::TinyLlamaOptions options;
    options.endless = true;
    test::writeTinyLlamaModel(path, options);

    LlamaRuntime runtime(kThreads);
    test::syncWait(runtime.install(RuntimeModelType::general, RuntimeFileType::gguf, path), kPatience);
    auto model = test::syncWait(runtime.activeModel(kContext, PreferredBackend::cpu), kPatience);

    // In seconds, far above a real run, so that the first round replaces both.
    double bestRuntime = 1e9;
    double bestBare = 1e9;
    int tokens = 0;
    // The fastest round of each side counts, as it is the one least disturbed by other work on the
    // machine. Taking turns exposes both sides to similar conditions.
    for (int round = 0; round < kRounds; ++round) {
        auto conversation = test::syncWait(model->openConversation({1, 40, 0.6}), kPatience);
        test::syncWait(conversation->addQuery(kPrompt), kPatience);
        QElapsedTimer timer;
        timer.start();
        int pieces = 0;
        test::syncWait(conversation->streamResponse([&pieces](const QString &) { ++pieces; }), kPatience);
        bestRuntime = std::min(bestRuntime, double(timer.nsecsElapsed()) / 1e9);
        test::syncWait(conversation->close(), kPatience);

        const auto [seconds, generated] = bareLoop(path);
        bestBare = std::min(bestBare, seconds);
        tokens = generated;
    }
    test::syncWait(model->close(), kPatience);
    // The times are whole runs in seconds, shown in milliseconds. A ratio above 1 means that the
    // runtime was slower; the token count is the bare loop's.
    std::printf("LlamaRuntime, %d tokens, %d threads: %.1f ms against %.1f ms for a bare llama_decode loop, "
                "ratio %.2f (goal: 1.1 or less)\n",
                tokens, kThreads, bestRuntime * 1000, bestBare * 1000, bestRuntime / bestBare);
    std::fflush(stdout);
}

} // namespace orvane::bench
