/*
 * Decides whether a cloud job can run and how long its recording counts as, before any engine does
 * work. The mode picks a speech model name, the name gives a catalogue file, and the readiness
 * check looks for that file in the models folder. Refusals that come from the service's own state
 * are thrown as HttpError 503, while a recording that cannot be used gives ProcessingError.
 */
#include "model_pro_engine.h"

#include "service_error.h"
#include "structure_channel.h"

#include "core/app/capture_settings.h"
#include "core/pipeline/asr_catalog.h"
#include "core/pipeline/llm_catalog.h"
#include "platform/async/shared_operation.h"
#include "platform/engines/cpu_support.h"
#include "platform/llm/llama_runtime.h"
#include "platform/media/audio_file_prober.h"
#include "platform/media/media_exception.h"
#include "platform/speech/whisper_engine.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <thread>

namespace orvane::server {

namespace {

/// The language model of every structuring job: the catalogue's default.
LlmSpec languageModelSpec()
{
    return llmSpec(resolveLlm(std::nullopt));
}

/// Threads for one engine call: the machine's cores, at most 8 (more buy little on a CPU).
int engineThreads()
{
    // The core count may be 0 when the system cannot tell; the lower bound makes that 1.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
}

} // namespace

ModelProEngine::ModelProEngine(std::optional<std::filesystem::path> modelsDir)
    : m_modelsDir(std::move(modelsDir))
    , m_whisper(std::make_unique<WhisperEngine>())
    , m_threads(engineThreads())
{
    // With the error code, a path that cannot be examined ends as a StartupError too, not as a
    // filesystem exception.
    std::error_code error;
    if (m_modelsDir && !std::filesystem::is_directory(*m_modelsDir, error))
        throw StartupError("the models folder " + m_modelsDir->string() + " is not a folder");
}

ModelProEngine::~ModelProEngine() = default;

QString ModelProEngine::speechModelName(const std::string &mode)
{
    // Any mode other than "accuracy" falls to the small model; nothing is refused here.
    return asrModelName(mode == "accuracy" ? AsrModel::largeTurbo : AsrModel::small);
}

QString ModelProEngine::speechModelFile(const std::string &mode)
{
    return asrModelFileName(speechModelName(mode));
}

QString ModelProEngine::languageModelFile()
{
    return languageModelSpec().fileName;
}

QString ModelProEngine::modelPath(const QString &fileName) const
{
    // Needs m_modelsDir to be set, since it is dereferenced without a test; checkReady() tests it
    // first.
    return QString::fromStdString((*m_modelsDir / fileName.toStdString()).string());
}

void ModelProEngine::checkReady(ProJobKind kind, const std::string &mode) const
{
    if (!m_modelsDir || !engineCpuFeatures().runsEngines())
        throw HttpError(503, "pro_unavailable");
    QString needed;
    // A transcription with an empty mode names no file, so only the folder and the processor are
    // checked.
    if (kind == ProJobKind::structure)
        needed = languageModelFile();
    else if (!mode.empty())
        needed = speechModelFile(mode);
    if (needed.isEmpty())
        return;
    const QFileInfo file(modelPath(needed));
    if (!file.isFile() || file.size() < 1)
        throw HttpError::naming(503, "model_missing", "model", needed.toStdString());
}

double ModelProEngine::measureSeconds(const TranscriptionJob &job)
{
    AudioFileInfo info;
    try {
        info = probeAudioFileBlocking(QString::fromStdString(job.audio.string()));
    } catch (const MediaException &error) {
        throw ProcessingError(error.message().toStdString());
    }
    if (info.channels == 0)
        throw ProcessingError("The file has no audio track.");
    if (info.durationMicros > 0)
        return double(info.durationMicros) / 1e6;
    // A stream that does not say its length: what the client says, else a guess from the size
    // (128 kbit/s). The transcript is made all the same.
    if (job.declaredDurationMs > 0)
        return double(job.declaredDurationMs) / 1000.0;
    // 128 kbit/s is 16000 bytes a second, so an upload of 480000 bytes counts as 30 seconds.
    return double(job.bytes) / 16000.0;
}

} // namespace orvane::server
