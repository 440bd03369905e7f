/*
 * Loads, shares, unloads, downloads and deletes one speech recogniser and one language model.
 * ensureLoaded() and ensureWhisperLoaded() wait on a shared operation kept in one of two slots; a
 * filled slot means loading or loaded, and unloading or deleting a model empties the slots that
 * covered it. Before a model is closed, its generation is halted or its transcriptions are let
 * end. The use count decides whether disposal unloads at once or with the last release().
 * Coroutines that touch members after a suspension hold shared_from_this(), so the service cannot
 * be freed under them.
 */
#include "core/pipeline/model_service.h"

#include "core/app/event_log.h"
#include "core/pipeline/download_notifications.h"
#include "core/pipeline/model_exceptions.h"
#include "core/pipeline/model_store.h"
#include "core/pipeline/text_sanitizer.h"
#include "platform/async/shared_operation.h"
#include "platform/errors/error_description.h"
#include "platform/llm/llm_runtime_exception.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// The size counts too: a file that was created but never filled is treated as missing, so a load
// throws ModelsNotDownloadedException instead of opening it.
bool fileIsPresent(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && file.size() > 0;
}

// A missing file is fine; one that stays after the delete is not.
void deleteModelFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.remove())
        throw ModelFileException(u"Could not delete the model file \""_s + path + u"\": "_s + file.errorString());
}

void logDownloadFailure(const QString &kind, const std::exception_ptr &error)
{
    EventLog::log(u"model.download-failed"_s, kind + u' ' + errorTypeName(error));
}

// Fetches a missing speech model file and checks it before the recogniser may open it.
QCoro::Task<void> fetchVerified(ModelEnvironment::Download download, ModelEnvironment::Verify verify, QString path,
                                QString fileName, WhisperService::Progress onProgress)
{
    // The path and the file name are copied here because the check below still needs them. The
    // default-made cancel token leaves the caller no handle to stop this transfer. A throw from
    // the download skips the check.
    auto fetching = download(path, std::move(onProgress), modelFileUrl(fileName), DownloadCancelToken(),
                             QString::fromUtf16(kWhisperDownloadGroup));
    co_await fetching;
    auto verifying = verify(std::move(path), std::move(fileName));
    co_await verifying;
}

// Takes the recogniser by value, so the coroutine keeps it alive after the service has dropped it.
// The loads discard the returned task: a QCoro task starts at once and runs on without its handle,
// so a new load does not wait for old transcriptions.
QCoro::Task<void> retireWhisper(std::shared_ptr<WhisperService> whisper)
{
    auto idle = whisper->waitIdle();
    co_await idle;
    auto released = whisper->dispose();
    co_await released;
}

// Waits for a load to end, whichever way it ends. If its error came through, unload() would stop
// before closing anything. An empty slot or a finished load returns at once. The operation is held
// by value because its slot may be emptied during the wait.
QCoro::Task<void> settle(std::shared_ptr<SharedOperation> operation)
{
    if (!operation || operation->isFinished())
        co_return;
    try {
        auto waiting = SharedOperation::wait(std::move(operation));
        co_await waiting;
    } catch (...) {
        // The load's own callers see its failure.
    }
}

} // namespace

ModelService::ModelService(ModelServiceConfig config, ModelEnvironment environment)
    : m_config(std::move(config))
    , m_environment(std::move(environment))
{
}

// Only drops the members and waits for nothing; an orderly close with halting and waiting is the
// work of unload().
ModelService::~ModelService() = default;

// The count before the increment is returned: the first holder gets 0 and leaves the count at 1.
int ModelService::retain()
{
    return m_useCount++;
}

// With two holders and an unload pending, the first call takes the count from 2 to 1 and does
// nothing more; the second takes it to 0 and unloads. A surplus call leaves the count at 0.
QCoro::Task<void> ModelService::release()
{
    const auto self = shared_from_this();
    if (m_useCount > 0)
        --m_useCount;
    if (m_useCount == 0 && m_disposePending) {
        // Cleared before the wait, so another release() during the unload does not start a second
        // one.
        m_disposePending = false;
        auto unloading = unload();
        co_await unloading;
    }
}

void ModelService::disposeWhenIdle()
{
    if (m_useCount < 1) {
        // The task is discarded but runs on, and its argument owns the service until the unload
        // ends. shared_from_this() needs a living owner, so this cannot be called from the
        // destructor.
        auto unloading = unloadInBackground(shared_from_this());
        return;
    }
    m_disposePending = true;
}

QCoro::Task<void> ModelService::unloadInBackground(std::shared_ptr<ModelService> self)
{
    try {
        auto unloading = self->unload();
        co_await unloading;
    } catch (const std::exception &error) {
        // Nobody awaits this unload; its failure must still be seen.
        EventLog::error(u"error.uncaught"_s, error);
    }
}

QCoro::Task<void> ModelService::unload()
{
    const auto self = shared_from_this();
    // Loads are settled before the members are read, because _load() sets the language model only
    // at its end; reading earlier would miss a model that is about to open.
    auto loadSettled = settle(m_loadFuture);
    co_await loadSettled;
    auto whisperLoadSettled = settle(m_whisperLoadFuture);
    co_await whisperLoadSettled;

    // The local copies here and below keep each object alive across its wait, even if the member
    // is reset meanwhile. Generation must have halted before the model it runs on is closed.
    if (const auto gemma = m_gemma) {
        auto halted = gemma->haltAndWait();
        co_await halted;
    }
    if (const auto whisper = m_whisper) {
        auto idle = whisper->waitIdle();
        co_await idle;
    }
    if (const auto model = m_inferenceModel) {
        auto closed = model->close();
        co_await closed;
    }
    m_inferenceModel.reset();
    m_gemma.reset();
    if (const auto whisper = m_whisper) {
        auto released = whisper->dispose();
        co_await released;
    }
    m_whisper.reset();
    // A slot left filled would make the next ensureLoaded() succeed on the old load with no model
    // open.
    m_loadFuture.reset();
    m_whisperLoadFuture.reset();
}

// Call it only when the slot is empty: it overwrites the slot, and replacing a running load would
// let two of the same kind run side by side.
std::shared_ptr<SharedOperation> ModelService::startLoad(bool whisperOnly)
{
    auto load = std::make_shared<SharedOperation>();
    // Set before the work starts: a load that fails before its first suspension must find
    // itself here to forget itself.
    (whisperOnly ? m_whisperLoadFuture : m_loadFuture) = load;
    SharedOperation::run(load, forgetOnFailure(shared_from_this(), load, whisperOnly));
    return load;
}

// Static with an owning pointer, so a load nobody waits for any longer still has its service.
QCoro::Task<void> ModelService::forgetOnFailure(std::shared_ptr<ModelService> self,
                                                std::shared_ptr<SharedOperation> load, bool whisperOnly)
{
    try {
        auto loading = whisperOnly ? self->_loadWhisper() : self->_load();
        co_await loading;
    } catch (...) {
        auto &slot = whisperOnly ? self->m_whisperLoadFuture : self->m_loadFuture;
        // The slot may have been emptied and refilled while this load ran, for instance by
        // deleteTranscriptModels() and a new ensureLoaded(). Only this load's own entry is
        // removed, never a newer one.
        if (slot == load)
            slot.reset();
        throw;
    }
}

QCoro::Task<void> ModelService::ensureLoaded()
{
    // A load that succeeded stays in its slot, so later calls start no second one.
    auto load = m_loadFuture ? m_loadFuture : startLoad(false);
    auto waiting = SharedOperation::wait(std::move(load));
    co_await waiting;
}

QCoro::Task<void> ModelService::ensureWhisperLoaded()
{
    // The speech slot is separate from the full one. Both kinds of load set m_whisper, and the one
    // that finishes later replaces and retires the other's recogniser.
    auto load = m_whisperLoadFuture ? m_whisperLoadFuture : startLoad(true);
    auto waiting = SharedOperation::wait(std::move(load));
    co_await waiting;
}

// Results are published in stages: the recogniser as soon as it is loaded, the language model only
// once it is open. If the second stage fails, the recogniser stays usable, and the next attempt
// replaces it.
QCoro::Task<void> ModelService::_load()
{
    const auto self = shared_from_this();
    auto checking = modelsDownloaded();
    if (!co_await checking)
        throw ModelsNotDownloadedException();

    auto whisper = makeWhisper();
    auto whisperLoading = whisper->ensureLoaded();
    co_await whisperLoading;
    // A recogniser from an earlier speech-only load is let go once its transcriptions end.
    if (auto previous = std::exchange(m_whisper, whisper); previous && previous != whisper) {
        auto retiring = retireWhisper(std::move(previous));
    }

    // After deleteTranscriptModels the language model may still be open: it is opened afresh,
    // never twice.
    auto closing = closeLanguageModel();
    co_await closing;

    const LlmSpec spec = llmSpec(m_config.llm);
    // Installing comes first because activeModel() is not told which model to open; it receives
    // only the context size and the backend.
    auto installing = runtime().install(spec.modelType, spec.fileType, llmPath(m_config.llm));
    co_await installing;
    auto opening =
        runtime().activeModel(spec.contextTokens, m_config.llmUseGpu ? PreferredBackend::gpu : PreferredBackend::cpu);
    auto model = co_await opening;
    if (!model)
        throw LlmRuntimeException(u"The language-model runtime has no active model."_s);
    m_inferenceModel = model;
    // The character budget comes from the same context size the model was opened with, so the two
    // stay in step.
    m_gemma = std::make_shared<GemmaService>(std::move(model), shapingCharBudget(spec.contextTokens),
                                             sanitizeGeneratedText);
}

// Checks only the speech file, so speech recognition can load while the language model has not
// been downloaded.
QCoro::Task<void> ModelService::_loadWhisper()
{
    const auto self = shared_from_this();
    auto checking = transcriptModelDownloaded();
    if (!co_await checking)
        throw ModelsNotDownloadedException();
    auto whisper = makeWhisper();
    auto loading = whisper->ensureLoaded();
    co_await loading;
    // Swapped only after the new recogniser has loaded: a failed load leaves the old one in place,
    // and whisper() never passes through null in between.
    if (auto previous = std::exchange(m_whisper, whisper); previous && previous != whisper) {
        auto retiring = retireWhisper(std::move(previous));
    }
}

QCoro::Task<bool> ModelService::transcriptModelDownloaded()
{
    return whisperDownloaded(m_config.whisperModel);
}

QCoro::Task<bool> ModelService::whisperDownloaded(QString whisperModel)
{
    co_return fileIsPresent(WhisperService::modelFilePathFor(whisperModel));
}

QCoro::Task<bool> ModelService::languageModelDownloaded()
{
    return llmModelDownloaded(m_config.llm, m_environment.llmRoots);
}

QCoro::Task<bool> ModelService::modelsDownloaded()
{
    const auto self = shared_from_this();
    auto transcript = transcriptModelDownloaded();
    if (!co_await transcript)
        co_return false;
    auto language = languageModelDownloaded();
    co_return co_await language;
}

QCoro::Task<void> ModelService::downloadTranscriptModels(ModelProgress onProgress)
{
    const auto self = shared_from_this();
    try {
        // The fetch happens inside this recogniser's load, through the hook set in makeWhisper().
        // m_whisper is not touched, so captures keep the recogniser they have.
        auto fresh = makeWhisper();
        auto loading = fresh->ensureLoaded([onProgress](double fraction) {
            if (onProgress)
                onProgress(u"Transcription model"_s, fraction);
        });
        co_await loading;
        // The recogniser only proved the file usable; the loads make their own.
        auto released = fresh->dispose();
        co_await released;
    } catch (...) {
        logDownloadFailure(u"whisper"_s, std::current_exception());
        throw;
    }
}

QCoro::Task<void> ModelService::downloadLanguageModel(ModelProgress onProgress, DownloadCancelToken cancel)
{
    const auto self = shared_from_this();
    try {
        // The body is a separate coroutine so that a throw from any of its steps, the deletion of
        // the stale file included, is logged here once and then passed on.
        auto downloading = _downloadLanguageModel(std::move(onProgress), std::move(cancel));
        co_await downloading;
    } catch (...) {
        logDownloadFailure(u"llm"_s, std::current_exception());
        throw;
    }
}

QCoro::Task<void> ModelService::_downloadLanguageModel(ModelProgress onProgress, DownloadCancelToken cancel)
{
    const auto self = shared_from_this();
    const LlmSpec spec = llmSpec(m_config.llm);
    const QString path = llmPath(m_config.llm);
    // Comes before the presence check; if the old file cannot be deleted, the throw ends the call
    // before any transfer.
    deleteModelFile(staleLiteRtPath(m_config.llm));
    // A file already present was verified when it arrived; it is not checked again.
    auto checking = languageModelDownloaded();
    if (!co_await checking) {
        auto fetching = m_environment.download(
            path,
            [onProgress](double fraction) {
                if (onProgress)
                    onProgress(u"Language model"_s, fraction);
            },
            spec.url, std::move(cancel), QString());
        co_await fetching;
        auto verifying = m_environment.verify(path, spec.fileName);
        co_await verifying;
    }
    // A file the runtime refuses is of no use and would read as downloaded: it goes.
    try {
        // Runs for a file that was already present too, so a repeated call renews the installation
        // without another transfer.
        auto installing = runtime().install(spec.modelType, spec.fileType, path);
        co_await installing;
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

QCoro::Task<void> ModelService::downloadModels(ModelProgress onProgress)
{
    const auto self = shared_from_this();
    // The callback is copied here and moved only into the second download. If the speech model
    // fails, the language model is not started; if only the second fails, the speech file stays.
    auto transcript = downloadTranscriptModels(onProgress);
    co_await transcript;
    auto language = downloadLanguageModel(std::move(onProgress));
    co_await language;
}

QCoro::Task<void> ModelService::deleteLanguageModel()
{
    const auto self = shared_from_this();
    // The model is closed first because some systems refuse to delete a file that is in use. The
    // recogniser and its slot are left alone; emptying the full slot makes the next ensureLoaded()
    // check the files again.
    auto closing = closeLanguageModel();
    co_await closing;
    m_loadFuture.reset();
    auto removing = removeLanguageModelFile(m_config.llm);
    co_await removing;
}

// Works for any catalogue model, not only the configured one, and closes nothing: a model that is
// open has to go through deleteLanguageModel(). Without a runtime the work ends after the files.
QCoro::Task<void> ModelService::removeLanguageModelFile(LlmModel model)
{
    const auto self = shared_from_this();
    deleteModelFile(llmPath(model));
    deleteModelFile(staleLiteRtPath(model));
    if (!m_environment.runtime)
        co_return;
    const QString fileName = llmSpec(model).fileName;
    auto asking = m_environment.runtime->isInstalled(fileName);
    if (co_await asking) {
        auto removing = m_environment.runtime->uninstall(fileName);
        co_await removing;
    }
}

QCoro::Task<void> ModelService::deleteTranscriptModels()
{
    const auto self = shared_from_this();
    if (const auto whisper = m_whisper) {
        auto idle = whisper->waitIdle();
        co_await idle;
        auto released = whisper->dispose();
        co_await released;
    }
    m_whisper.reset();
    m_whisperLoadFuture.reset();
    // The full load covered the recogniser as well, so its slot is emptied although the language
    // model stays open.
    m_loadFuture.reset();
    deleteModelFile(WhisperService::modelFilePathFor(m_config.whisperModel));
}

QString ModelService::llmLabel() const
{
    return llmSpec(m_config.llm).label;
}

std::shared_ptr<WhisperService> ModelService::makeWhisper() const
{
    WhisperService::Hooks hooks;
    // The hooks hold copies of the environment's functions, not a pointer to this service, so a
    // recogniser can outlive the service that made it.
    hooks.downloadAndVerifyModel = [download = m_environment.download, verify = m_environment.verify](
                                       QString path, QString fileName, WhisperService::Progress onProgress) {
        return fetchVerified(download, verify, std::move(path), std::move(fileName), std::move(onProgress));
    };
    hooks.configureAsrGpu = m_environment.configureAsrGpu;
    hooks.createEngine = m_environment.createSpeechEngine;
    return std::make_shared<WhisperService>(m_config.whisperModel, m_config.asrUseGpu, m_config.asrGpuDevice,
                                            std::move(hooks));
}

// Throws instead of returning null, so callers use the reference unchecked.
// removeLanguageModelFile() tests the pointer itself, since files can be deleted without a
// runtime.
LlmRuntime &ModelService::runtime() const
{
    if (!m_environment.runtime)
        throw LlmRuntimeException(u"No on-device language-model runtime is available on this system."_s);
    return *m_environment.runtime;
}

QString ModelService::llmPath(LlmModel model) const
{
    return desktopLlmPath(llmSpec(model).fileName, m_environment.llmRoots);
}

QString ModelService::staleLiteRtPath(LlmModel model) const
{
    return desktopLlmPath(llmSpec(model).staleLiteRtFileName(), m_environment.llmRoots);
}

// Leaves m_loadFuture to the caller: _load() runs as the operation in that slot, and emptying it
// here would let a second full load start beside it.
QCoro::Task<void> ModelService::closeLanguageModel()
{
    const auto self = shared_from_this();
    if (const auto gemma = m_gemma) {
        auto halted = gemma->haltAndWait();
        co_await halted;
    }
    if (const auto model = m_inferenceModel) {
        auto closed = model->close();
        co_await closed;
    }
    m_inferenceModel.reset();
    m_gemma.reset();
}

} // namespace orvane
