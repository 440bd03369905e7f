/*
 * Runs speech recognition and prepares what it needs on first use. transcribeWav counts the call
 * and passes it to _transcribe, which goes through ensureLoaded before it sends the request, so no
 * separate loading call is required. The model path and the engine are kept between calls, while
 * m_inFlight and m_idle let waitIdle learn when the last transcription has ended. dispose frees
 * only the engine, and a later transcription creates a new one.
 */
#include "core/pipeline/whisper_service.h"

#include "core/app/app_folders.h"
#include "core/pipeline/whisper_artifacts.h"
#include "platform/async/completion.h"
#include "platform/speech/whisper_engine.h"
#include "platform/speech/speech_exception.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <utility>

namespace orvane {

WhisperService::WhisperService(QString model, bool useGpu, std::optional<int> gpuDevice, Hooks hooks)
    : m_model(std::move(model))
    , m_useGpu(useGpu)
    , m_gpuDevice(gpuDevice)
    , m_hooks(std::move(hooks))
{
}

WhisperService::~WhisperService() = default;

QString WhisperService::modelFileName(const QString &model)
{
    return QStringLiteral("ggml-") + model + QStringLiteral(".bin");
}

QString WhisperService::modelFilePathFor(const QString &model)
{
    return appDataDir() + u'/' + modelFileName(model);
}

QString WhisperService::modelFilePath() const
{
    return modelFilePathFor(m_model);
}

QCoro::Task<void> WhisperService::ensureLoaded(Progress onProgress)
{
    // The path is stored only after the file has been ensured. A download that throws leaves it
    // unset, so the next call tries again.
    if (!m_modelPath) {
        auto ensured = _ensureModelFile(std::move(onProgress));
        m_modelPath = co_await ensured;
    }
    if (!m_whisper) {
        // Runs again for an engine created after dispose, not just for the first one.
        if (m_hooks.configureAsrGpu) {
            auto configured = m_hooks.configureAsrGpu(m_useGpu, m_gpuDevice.value_or(-1));
            co_await configured;
        }
        m_whisper = m_hooks.createEngine ? m_hooks.createEngine() : std::make_shared<WhisperEngine>();
    }
}

QCoro::Task<QString> WhisperService::_ensureModelFile(Progress onProgress)
{
    const QString path = modelFilePath();
    const QFileInfo file(path);
    // An existing non-empty file was verified when it was downloaded; it is not checked again.
    if (!file.isFile() || file.size() < 1) {
        auto downloaded = m_hooks.downloadAndVerifyModel(path, modelFileName(m_model), std::move(onProgress));
        co_await downloaded;
    }
    co_return path;
}

QCoro::Task<QString> WhisperService::transcribeWav(QString path)
{
    // Counted before the first suspension, so a waitIdle right after this call already sees it.
    ++m_inFlight;
    QString text;
    std::exception_ptr error;
    try {
        auto transcribed = _transcribe(std::move(path));
        text = co_await transcribed;
    } catch (...) {
        // Held back so that the count below also falls after a failure; otherwise waitIdle would
        // never complete.
        error = std::current_exception();
    }
    // With two calls running, the first to end takes the count from 2 to 1 and wakes nobody; the
    // second reaches 0 and completes m_idle. It is taken out first, so a later waitIdle starts
    // with a new completion.
    if (--m_inFlight == 0 && m_idle) {
        const auto idle = std::exchange(m_idle, nullptr);
        idle->complete();
    }
    // Nothing of the service is touched from here on: a waiter resumed above may have released it.
    if (error)
        std::rethrow_exception(error);
    co_return text;
}

QCoro::Task<QString> WhisperService::_transcribe(QString path)
{
    auto loaded = ensureLoaded();
    co_await loaded;

    // Only the audio path differs from call to call.
    SpeechRequest request;
    request.audio = path;
    request.threads = 6;
    request.processors = 1;
    request.language = QStringLiteral("auto");
    request.translate = false;
    request.timestamps = false;
    request.specialTokens = false;
    request.splitOnWord = false;
    request.temperatureFallback = true;
    request.speakerTurns = false;
    request.speedUp = false;
    request.verbose = false;
    request.vad = VadMode::automatic;

    auto answered = runSpeechRequest(m_whisper, *m_modelPath, request);
    const QVariantMap answer = co_await answered;
    const auto text = answer.constFind(QString::fromUtf16(kSpeechAnswerText));
    // A missing text entry marks a failure, and the answer's message becomes the exception's text.
    // An entry that holds an empty string is a valid result.
    if (text == answer.constEnd())
        throw SpeechRecognitionException(answer.value(QString::fromUtf16(kSpeechAnswerMessage)).toString());
    co_return stripWhisperArtifacts(text->toString());
}

QCoro::Task<void> WhisperService::waitIdle()
{
    if (m_inFlight == 0)
        co_return;
    // Callers that wait at the same time share one completion.
    if (!m_idle)
        m_idle = std::make_shared<Completion>();
    auto idle = Completion::wait(m_idle);
    co_await idle;
}

QCoro::Task<void> WhisperService::dispose()
{
    // Nothing to free before the first load or after an earlier dispose. Otherwise m_whisper is
    // emptied here at once, so hasRecognizer is false before the worker has finished.
    if (!m_whisper)
        co_return;
    // Freeing a decoder and its model takes a moment: it happens on a worker. A request still on
    // its own worker keeps its reference to the engine until it ends.
    auto released = QtConcurrent::run([engine = std::exchange(m_whisper, nullptr)]() mutable { engine.reset(); });
    co_await released;
}

} // namespace orvane
