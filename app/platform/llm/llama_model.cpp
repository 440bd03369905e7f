/*
 * Runs a GGUF language model on the processor and streams its replies. openLlamaModel checks the
 * file, loads the model and makes its context; the resulting object hands out conversations that
 * share both. Starting a reply launches a worker thread, which takes the model's turn lock,
 * renders and tokenises the prompt, feeds it to the context and then samples token by token into
 * the reply's sink. A shared stop flag ends a generation early, while closing the model waits for
 * the turn and then frees the memory, so that later generations fail with a message.
 */
#include "platform/llm/llama_model.h"

#include "platform/engines/engine_library.h"
#include "platform/llm/llama_api.h"
#include "platform/llm/llm_reply.h"
#include "platform/llm/llm_runtime_exception.h"
#include "platform/llm/utf8_piece_buffer.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

namespace {

// The model and its one context; generations take turns on it.
struct LoadedModel {
    const LlamaApi &api;
    QString name;
    // Both pointers are null again after release(), so once the model is shared they may be used
    // only with the turn held and closed checked.
    llama_model *model = nullptr;
    llama_context *context = nullptr;
    std::mutex turn;
    bool closed = false; // guarded by turn

    LoadedModel(const LlamaApi &api, QString name)
        : api(api)
        , name(std::move(name))
    {
    }
    // Also covers an opening that fails halfway, when there is a model but no context yet.
    ~LoadedModel() { release(); }
    LoadedModel(const LoadedModel &) = delete;
    LoadedModel &operator=(const LoadedModel &) = delete;

    // The context goes first because it works on the model. Each pointer is nulled as it is freed,
    // so the destructor finds nothing left to do after a close().
    void release()
    {
        if (context)
            api.contextFree(std::exchange(context, nullptr));
        if (model)
            api.modelFree(std::exchange(model, nullptr));
    }
};

// The free function is known only at run time, so the deleter carries the table that holds it.
struct SamplerFree {
    const LlamaApi *api;
    void operator()(llama_sampler *sampler) const { api->samplerFree(sampler); }
};

QString quoted(const QString &name)
{
    return u'\u201C' + name + u'\u201D';
}

// The conversation of one user message in the model's own chat format.
std::string renderPrompt(const LoadedModel &loaded, const QByteArray &text)
{
    const LlamaApi &api = loaded.api;
    char *rendered = nullptr;
    const int status = api.chatRender(loaded.model, text.constData(), &rendered);
    // Copied before the engine's buffer is freed. On success this is the prompt; on failure it
    // serves as the reason in the exception below.
    const std::string result = rendered ? rendered : "";
    api.chatFree(rendered);
    if (status == 0)
        return result;

    // The Jinja renderer refused the template; llama.cpp also knows the common chat formats by
    // their templates and can write them without it.
    if (const char *ownTemplate = api.chatTemplate(loaded.model, nullptr)) {
        const llama_chat_message message{"user", text.constData()};
        // A first guess at the size: 100 bytes of text get 1224. The call returns the length it
        // needs, so a longer result is written again into a buffer of that size, and a negative
        // one means the format is not known.
        std::vector<char> buffer(std::size_t(text.size()) * 2 + 1024);
        int length = api.chatApplyTemplate(ownTemplate, &message, 1, true, buffer.data(), int(buffer.size()));
        if (length > int(buffer.size())) {
            buffer.resize(std::size_t(length));
            length = api.chatApplyTemplate(ownTemplate, &message, 1, true, buffer.data(), int(buffer.size()));
        }
        if (length >= 0)
            return std::string(buffer.data(), std::size_t(length));
    }
    throw LlmRuntimeException(QStringLiteral("The language model %1 has no chat template that can be used (%2).")
                                  .arg(quoted(loaded.name), QString::fromStdString(result)));
}

std::vector<llama_token> tokenize(const LoadedModel &loaded, const std::string &prompt)
{
    const llama_vocab *vocab = loaded.api.vocab(loaded.model);
    std::vector<llama_token> tokens(prompt.size() + 16);
    int count = loaded.api.tokenize(vocab, prompt.data(), int(prompt.size()), tokens.data(), int(tokens.size()), true,
                                    true);
    // A negative count is the number of tokens needed: -40 asks for room for 40, and the second
    // call then fits.
    if (count < 0) {
        tokens.resize(std::size_t(-count));
        count = loaded.api.tokenize(vocab, prompt.data(), int(prompt.size()), tokens.data(), int(tokens.size()), true,
                                    true);
    }
    if (count < 0)
        throw LlmRuntimeException(QStringLiteral("The prompt could not be tokenised for %1.").arg(quoted(loaded.name)));
    tokens.resize(std::size_t(count));
    return tokens;
}

QByteArray tokenBytes(const LoadedModel &loaded, const llama_vocab *vocab, llama_token token)
{
    char buffer[128];
    int length = loaded.api.tokenToPiece(vocab, token, buffer, int(sizeof buffer), 0, false);
    if (length >= 0)
        return QByteArray(buffer, length);
    // The same convention as in tokenize: a return of -200 means the piece has 200 bytes. If the
    // second try fails too, the token adds no text.
    QByteArray bigger(-length, Qt::Uninitialized);
    length = loaded.api.tokenToPiece(vocab, token, bigger.data(), int(bigger.size()), 0, false);
    return length >= 0 ? bigger.first(length) : QByteArray();
}

// One generation, on its own thread: the reply goes to `sink` piece by piece.
void generate(const std::shared_ptr<LoadedModel> &loaded, const QByteArray &text, LlmSampling sampling,
              const std::shared_ptr<std::atomic<bool>> &stop, const LlmReplySink &sink)
{
    // The context holds one generation's state at a time, so other conversations on this model
    // wait here.
    const std::lock_guard turn(loaded->turn);
    // An exception leaving a thread's function would end the process, so errors are handed to the
    // sink instead.
    try {
        if (loaded->closed)
            throw LlmRuntimeException(QStringLiteral("The language model %1 is closed.").arg(quoted(loaded->name)));
        // The stop may have come while this generation waited for its turn; the reply then ends
        // empty without touching the context.
        if (stop->load()) {
            sink.finish();
            return;
        }
        const LlamaApi &api = loaded->api;
        std::vector<llama_token> tokens = tokenize(*loaded, renderPrompt(*loaded, text));
        const int contextLength = int(api.contextLength(loaded->context));
        // A prompt that just fills the context is refused as well, since no room would be left for
        // a reply. With one place free, one token can still be produced.
        if (tokens.empty() || int(tokens.size()) >= contextLength) {
            throw LlmRuntimeException(
                QStringLiteral("The request is too long for %1: its prompt has %2 tokens and the context holds %3.")
                    .arg(quoted(loaded->name))
                    .arg(tokens.size())
                    .arg(contextLength));
        }

        // The context is shared, so what the previous generation left in it must go before this
        // prompt is read.
        api.memoryClear(api.memory(loaded->context), true);
        const std::unique_ptr<llama_sampler, SamplerFree> sampler(
            api.samplerChainInit(api.samplerChainDefaultParams()), SamplerFree{&api});
        // The order matters: top-k narrows the candidates, the temperature reshapes their odds,
        // and the last sampler draws one using the seed. The chain owns what is added to it, so
        // freeing the chain frees all three.
        api.samplerChainAdd(sampler.get(), api.samplerTopK(sampling.topK));
        api.samplerChainAdd(sampler.get(), api.samplerTemperature(float(sampling.temperature)));
        api.samplerChainAdd(sampler.get(), api.samplerDist(std::uint32_t(sampling.randomSeed)));

        const int batch = std::max(1, int(api.batchLength(loaded->context)));
        // One decode call may take at most a batch of tokens: with a batch of 2048, a prompt of
        // 5000 goes in as 2048, 2048 and 904.
        for (std::size_t at = 0; at < tokens.size(); at += std::size_t(batch)) {
            const int count = int(std::min<std::size_t>(std::size_t(batch), tokens.size() - at));
            if (api.decode(loaded->context, api.batchGetOne(tokens.data() + at, count)) != 0)
                throw LlmRuntimeException(QStringLiteral("%1 could not read the prompt.").arg(quoted(loaded->name)));
        }

        const llama_vocab *vocab = api.vocab(loaded->model);
        Utf8PieceBuffer pieces;
        // Counts prompt and reply together. With a prompt of 10 tokens and a context of 12, two
        // reply tokens are sent: the first brings this to 11 and is decoded, the second brings it
        // to 12 and ends the loop.
        int position = int(tokens.size());
        while (!stop->load()) {
            // Index -1 picks the output of the last decoded token, so each round needs the decode
            // before it: the prompt's at first, then that of the token just sampled.
            llama_token token = api.samplerSample(sampler.get(), loaded->context, -1);
            if (api.isEndOfGeneration(vocab, token))
                break;
            // A token can end in the middle of a character; the piece may then be empty until the
            // remaining bytes arrive.
            const QString piece = pieces.append(tokenBytes(*loaded, vocab, token));
            if (!piece.isEmpty())
                sink.piece(piece);
            // A full context ends the reply with what it holds.
            if (++position >= contextLength)
                break;
            if (api.decode(loaded->context, api.batchGetOne(&token, 1)) != 0)
                throw LlmRuntimeException(QStringLiteral("%1 stopped generating.").arg(quoted(loaded->name)));
        }
        // Half a character left waiting when the reply ended is no text: it is left out.
        sink.finish();
    } catch (const LlmRuntimeException &e) {
        sink.fail(e.message());
    } catch (const std::exception &e) {
        sink.fail(QString::fromUtf8(e.what()));
    }
}

// Collects queries and answers them on a worker thread of its own. The worker holds shared copies
// of the model and the stop flag and does not touch this object.
class LlamaConversation final : public ReplyConversation
{
public:
    LlamaConversation(std::shared_ptr<LoadedModel> loaded, LlmSampling sampling)
        : m_loaded(std::move(loaded))
        , m_sampling(sampling)
    {
    }
    ~LlamaConversation() override
    {
        // The flag comes before the join, so that a running reply need not be generated to its
        // end. After close() the thread has been moved away and there is nothing to join.
        m_stop->store(true);
        if (m_worker.joinable())
            m_worker.join();
    }
    LlamaConversation(const LlamaConversation &) = delete;
    LlamaConversation &operator=(const LlamaConversation &) = delete;

    QCoro::Task<void> addQuery(QString text) override
    {
        m_queries.append(std::move(text));
        co_return;
    }

    QCoro::Task<void> stop() override
    {
        m_stop->store(true);
        co_return;
    }

    QCoro::Task<void> close() override
    {
        m_stop->store(true);
        // The generation ends at its next token; waiting for it must not hold the UI thread.
        auto joined = QtConcurrent::run([worker = std::move(m_worker)]() mutable {
            if (worker.joinable())
                worker.join();
        });
        co_await joined;
    }

private:
    LlmReply startReply() override
    {
        if (m_worker.joinable())
            m_worker.join(); // the previous reply of this conversation has ended
        LlmReply reply;
        // Queries added one after another make one user message.
        QByteArray text = m_queries.join(QStringLiteral("\n\n")).toUtf8();
        // The reply is returned while the worker is still running; its sink is the link between
        // the two.
        m_worker = std::thread([loaded = m_loaded, text = std::move(text), sampling = m_sampling, stop = m_stop,
                                sink = reply.sink()] { generate(loaded, text, sampling, stop, sink); });
        return reply;
    }

    std::shared_ptr<LoadedModel> m_loaded;
    LlmSampling m_sampling;
    QStringList m_queries;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    std::thread m_worker;
};

// Each conversation opened here shares the loaded model, so the memory outlives this object while
// a conversation remains, unless close() has released it.
class LlamaInferenceModel final : public LlmInferenceModel
{
public:
    explicit LlamaInferenceModel(std::shared_ptr<LoadedModel> loaded)
        : m_loaded(std::move(loaded))
    {
    }

    QCoro::Task<std::shared_ptr<LlmConversation>> openConversation(LlmSampling sampling) override
    {
        co_return std::shared_ptr<LlmConversation>(std::make_shared<LlamaConversation>(m_loaded, sampling));
    }

    QCoro::Task<void> close() override
    {
        // After the generation in progress, if any; the memory goes back at once.
        auto closed = QtConcurrent::run([loaded = m_loaded] {
            const std::lock_guard turn(loaded->turn);
            // Set under the turn lock, so a generation queued behind this one sees it before it
            // could use the freed pointers.
            loaded->closed = true;
            loaded->release();
        });
        co_await closed;
    }

private:
    std::shared_ptr<LoadedModel> m_loaded;
};

} // namespace

std::shared_ptr<LlmInferenceModel> openLlamaModel(const QString &path, int maxTokens, int threads)
{
    const QString name = QFileInfo(path).fileName();
    const LlamaApi *api = nullptr;
    try {
        // Engine errors are rethrown as LlmRuntimeException, which spares callers from knowing the
        // engine library's own type.
        api = &LlamaApi::get();
    } catch (const EngineUnavailableException &e) {
        throw LlmRuntimeException(e.message());
    }

    const QFileInfo file(path);
    if (!file.isFile() || file.size() < 1)
        throw LlmRuntimeException(QStringLiteral("The language model file is missing: %1").arg(path));
    QFile reader(path);
    // Reading four bytes turns away a file of another kind before the engine has to parse it.
    if (!reader.open(QIODevice::ReadOnly) || reader.read(4) != QByteArrayLiteral("GGUF"))
        throw LlmRuntimeException(QStringLiteral("The language model %1 is not a GGUF model file.").arg(quoted(name)));
    reader.close();

    const QByteArray encoded = QFile::encodeName(path);
    QString architecture;
    {
        LlamaApi::clearLastError();
        // The true asks for the metadata without allocating tensor data, so this stays cheap. It
        // yields the architecture's name for the error text below, should the load fail.
        lm_gguf_context *metadata = api->ggufOpen(encoded.constData(), {true, nullptr});
        if (!metadata) {
            throw LlmRuntimeException(
                QStringLiteral("The language model %1 is damaged or incomplete.").arg(quoted(name)));
        }
        const int64_t key = api->ggufFindKey(metadata, "general.architecture");
        // A missing key gives a negative index and leaves the name empty. The string belongs to
        // the metadata, so it is copied before that is freed.
        if (key >= 0)
            architecture = QString::fromUtf8(api->ggufString(metadata, key));
        api->ggufFree(metadata);
    }

    // Owns the model and the context from here on, so each throw below frees what was made so far.
    auto loaded = std::make_shared<LoadedModel>(*api, name);
    llama_model_params modelParams = api->modelDefaultParams();
    modelParams.n_gpu_layers = 0;
    // Whatever lastError() returns after the load then belongs to this load, not to an earlier one
    // on this thread.
    LlamaApi::clearLastError();
    loaded->model = api->modelLoad(encoded.constData(), modelParams);
    if (!loaded->model) {
        const QString error = QString::fromStdString(LlamaApi::lastError());
        if (error.contains(QStringLiteral("unknown model architecture"))) {
            throw LlmRuntimeException(QStringLiteral("The language model %1 has an architecture this runtime does not "
                                                     "know: %2.")
                                          .arg(quoted(name), quoted(architecture)));
        }
        throw LlmRuntimeException(
            QStringLiteral("The language model %1 could not be opened (%2).").arg(quoted(name), error));
    }

    llama_context_params contextParams = api->contextDefaultParams();
    // Zero would make the engine take the model's own context size, and a negative number would
    // turn into a huge unsigned one; both become 1.
    contextParams.n_ctx = std::uint32_t(std::max(1, maxTokens));
    // Each size is capped by the one before: 4096 tokens give batches of 2048 and 512, while 1000
    // tokens give 1000 and 512.
    contextParams.n_batch = std::min<std::uint32_t>(contextParams.n_ctx, 2048);
    contextParams.n_ubatch = std::min<std::uint32_t>(contextParams.n_batch, 512);
    // Generations take turns, so the context needs room for only one sequence.
    contextParams.n_seq_max = 1;
    contextParams.n_threads = threads;
    contextParams.n_threads_batch = threads;
    contextParams.no_perf = true;
    loaded->context = api->contextInit(loaded->model, contextParams);
    if (!loaded->context) {
        throw LlmRuntimeException(QStringLiteral("The language model %1 could not make a context of %2 tokens.")
                                      .arg(quoted(name))
                                      .arg(maxTokens));
    }
    return std::make_shared<LlamaInferenceModel>(std::move(loaded));
}

} // namespace orvane
