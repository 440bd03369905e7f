/*
 * Transcribes WAV files with whisper.cpp functions looked up at run time. The first request
 * fetches the function table, and each new model path loads a context that is kept in a map for
 * later requests. The samples, the parameters, the recognition and the joining of the segment
 * texts follow. All of this happens under one mutex, because a context holds the results of its
 * last run until they are read out. Failures checked for here come back as failure answers.
 */
#include "platform/speech/whisper_engine.h"

#include "platform/engines/engine_library.h"
#include "platform/speech/wav_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <whisper.h>

#include <cstring>
#include <string>

namespace orvane {

namespace {

// The engine's errors while a model loads, caught on the loading thread so that the answer can
// say what was wrong; everything else the engine prints is dropped.
thread_local std::string t_lastEngineError;

void engineLog(enum wsp_ggml_log_level level, const char *text, void *)
{
    // The first error is the cause; the engine's later lines only say that loading failed.
    if (level == WSP_GGML_LOG_LEVEL_ERROR && text && t_lastEngineError.empty()) {
        // Copied, because the engine's text need not outlive this call. Trailing newlines and
        // spaces are cut since the text ends up inside parentheses in the failure message.
        t_lastEngineError = text;
        while (!t_lastEngineError.empty() && (t_lastEngineError.back() == '\n' || t_lastEngineError.back() == ' '))
            t_lastEngineError.pop_back();
    }
}

// The first bytes of a whisper.cpp model file ("ggml", stored little-endian).
constexpr quint32 kWhisperMagic = 0x67676d6c;

} // namespace

// The whisper.cpp functions in use. decltype does not evaluate its operand, so the pointers take
// their signatures from whisper.h without linking against the library.
struct WhisperEngine::Api {
    decltype(&whisper_context_default_params) contextDefaultParams;
    decltype(&whisper_init_from_file_with_params) initFromFile;
    decltype(&whisper_free) free;
    decltype(&whisper_full_default_params) fullDefaultParams;
    decltype(&whisper_full) full;
    decltype(&whisper_full_n_segments) segmentCount;
    decltype(&whisper_full_get_segment_text) segmentText;

    explicit Api(const EngineLibrary &library)
        : contextDefaultParams(library.function<decltype(contextDefaultParams)>("whisper_context_default_params"))
        , initFromFile(library.function<decltype(initFromFile)>("whisper_init_from_file_with_params"))
        , free(library.function<decltype(free)>("whisper_free"))
        , fullDefaultParams(library.function<decltype(fullDefaultParams)>("whisper_full_default_params"))
        , full(library.function<decltype(full)>("whisper_full"))
        , segmentCount(library.function<decltype(segmentCount)>("whisper_full_n_segments"))
        , segmentText(library.function<decltype(segmentText)>("whisper_full_get_segment_text"))
    {
        // The log callback is global to the library, so it is set once with the table, before a
        // context can be loaded through it.
        library.function<decltype(&whisper_log_set)>("whisper_log_set")(engineLog, nullptr);
    }

    static const Api &get()
    {
        // Resolved once the library is open; a failure (processor, missing library) is thrown
        // again by the next call.
        static std::mutex mutex;
        // Kept until the process exits, since engines and their contexts hold plain pointers to
        // it.
        static std::unique_ptr<Api> api;
        const std::lock_guard lock(mutex);
        if (!api)
            api = std::make_unique<Api>(EngineLibrary::get(EngineKind::whisper));
        return *api;
    }
};

// Owns one whisper.cpp context and frees it through the function table. Copying is deleted because
// two owners would free the same handle twice.
struct WhisperEngine::Context {
    Context(const Api *api, whisper_context *handle)
        : api(api)
        , handle(handle)
    {
    }
    ~Context() { api->free(handle); }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    const Api *api;
    whisper_context *handle;
};

WhisperEngine::WhisperEngine() = default;

// Defaulted here, where Context is complete, so that the map can delete its entries.
WhisperEngine::~WhisperEngine() = default;

QString WhisperEngine::vadModelBeside(const QString &modelPath)
{
    const QDir folder = QFileInfo(modelPath).absoluteDir();
    const QStringList found =
        folder.entryList({QStringLiteral("ggml-silero-*.bin")}, QDir::Files | QDir::Readable, QDir::Name);
    // The list is sorted by name, so the last match wins: ggml-silero-v6.bin is chosen over
    // ggml-silero-v5.bin.
    return found.isEmpty() ? QString() : folder.filePath(found.last());
}

QVariantMap WhisperEngine::transcribe(const QString &modelPath, const SpeechRequest &request)
{
    const std::lock_guard lock(m_mutex);
    if (!m_api) {
        try {
            // If this throws, m_api stays null and the next request tries again.
            m_api = &Api::get();
        } catch (const EngineUnavailableException &e) {
            return failureAnswer(e.message());
        }
    }

    // Contexts are keyed by the path as given. A path already in the map skips the file checks and
    // the load.
    auto context = m_contexts.find(modelPath);
    if (context == m_contexts.end()) {
        QFile file(modelPath);
        if (!file.open(QIODevice::ReadOnly))
            return failureAnswer(QStringLiteral("The speech model file is missing: %1").arg(modelPath));
        quint32 magic = 0;
        // A file shorter than four bytes fails here too. The number is compared in host order: on
        // a little-endian machine the bytes 6c 6d 67 67 read as 0x67676d6c.
        if (file.read(reinterpret_cast<char *>(&magic), sizeof magic) != sizeof magic || magic != kWhisperMagic)
            return failureAnswer(QStringLiteral("The speech model file is not a whisper.cpp model: %1").arg(modelPath));
        file.close();

        whisper_context_params params = m_api->contextDefaultParams();
        params.use_gpu = false;
        params.flash_attn = false;
        // Cleared first because engineLog keeps only the first error it sees; text left from an
        // earlier load on this thread would otherwise be reported for this one.
        t_lastEngineError.clear();
        const QByteArray path = QFile::encodeName(modelPath);
        whisper_context *handle = m_api->initFromFile(path.constData(), params);
        if (!handle) {
            QString message = QStringLiteral("The speech model could not be loaded from %1").arg(modelPath);
            if (!t_lastEngineError.empty())
                message += QStringLiteral(" (%1)").arg(QString::fromStdString(t_lastEngineError));
            return failureAnswer(message + u'.');
        }
        // From here the map owns the handle. Only successful loads are stored, so a path that
        // failed is tried again by the next request.
        context = m_contexts.emplace(modelPath, std::make_unique<Context>(m_api, handle)).first;
    }

    std::vector<std::int16_t> pcm;
    try {
        // Read after the model is loaded, so a missing model is reported ahead of a bad audio
        // file.
        pcm = readPcm16WavMono(request.audio);
    } catch (const WavFormatException &e) {
        return failureAnswer(e.message());
    }
    // whisper.cpp takes floats from -1 to 1: -32768 becomes -1.0 and 16384 becomes 0.5.
    std::vector<float> samples(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i)
        samples[i] = float(pcm[i]) / 32768.0f;

    // This array and vadPath must live until the recognition returns, because the parameters hold
    // only pointers to their bytes.
    const QByteArray language = request.language.toUtf8();
    // An empty name means decoding without voice-activity detection. It results from the off mode
    // and from a folder without a model; the latter is an error only when the mode is on.
    const QString vadModel = request.vad == VadMode::off ? QString() : vadModelBeside(modelPath);
    if (request.vad == VadMode::on && vadModel.isEmpty())
        return failureAnswer(QStringLiteral("No voice-activity model lies beside %1.").arg(modelPath));
    const QByteArray vadPath = QFile::encodeName(vadModel);

    whisper_full_params params = m_api->fullDefaultParams(WHISPER_SAMPLING_GREEDY);
    params.n_threads = request.threads;
    params.language = language.constData();
    params.translate = request.translate;
    params.no_timestamps = !request.timestamps;
    params.print_special = request.specialTokens;
    params.split_on_word = request.splitOnWord;
    // A zero increment leaves no higher temperature to retry at; otherwise the library's default
    // step stays in place.
    if (!request.temperatureFallback)
        params.temperature_inc = 0.0f;
    params.tdrz_enable = request.speakerTurns;
    params.print_progress = request.verbose;
    params.print_realtime = request.verbose;
    params.print_timestamps = request.verbose;
    params.vad = !vadModel.isEmpty();
    params.vad_model_path = params.vad ? vadPath.constData() : nullptr;

    whisper_context *handle = context->second->handle;
    // Blocks until the whole file is decoded; the segments read below are stored in the context by
    // this call.
    if (m_api->full(handle, params, samples.data(), int(samples.size())) != 0)
        return failureAnswer(QStringLiteral("The speech engine could not transcribe %1.").arg(request.audio));
    // The segments are joined as bytes and decoded once, so a UTF-8 character split between two of
    // them still comes out whole. Nothing is inserted or trimmed, and no segments give empty text.
    QByteArray text;
    const int segments = m_api->segmentCount(handle);
    for (int i = 0; i < segments; ++i)
        text += m_api->segmentText(handle, i);
    return textAnswer(QString::fromUtf8(text));
}

} // namespace orvane
