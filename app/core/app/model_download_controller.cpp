/*
 * Runs one model download at a time and keeps at most one more request waiting. Requests enter
 * through submit, which starts them or puts them in the slot; _run awaits the service and
 * publishes the outcome, and finishRun then starts the waiting request or completes
 * m_downloadsEnded. Deletions wait for that completion before they touch the model files. The
 * published state repeats the label and model of the waiting request, so code that builds a fresh
 * state during a run has to carry them over.
 */
#include "core/app/model_download_controller.h"

#include "core/app/capture_settings_provider.h"
#include "core/pipeline/model_exceptions.h"
#include "core/pipeline/model_providers.h"
#include "platform/errors/error_description.h"

#include <exception>
#include <utility>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

bool isCancellation(const std::exception_ptr &error)
{
    // An exception_ptr reveals its type only by being rethrown. It must not be null here; _run
    // tests for that first.
    try {
        std::rethrow_exception(error);
    } catch (const DownloadCancelledException &) {
        return true;
    } catch (...) {
        return false;
    }
}

// What the screens show of a failure: an integrity failure in its own text form, any other error
// by its message.
QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ModelIntegrityException &integrity) {
        return integrity.toString();
    } catch (...) {
        return errorMessage(error);
    }
}

} // namespace

ModelDownloadState ModelDownloadController::build(Ref &)
{
    // Only the first build starts from the default state; a rebuild keeps the current one, so a
    // running download does not lose its progress display.
    if (!std::exchange(m_built, true))
        return ModelDownloadState();
    return state();
}

QString ModelDownloadController::labelOf(Kind kind)
{
    switch (kind) {
    case Kind::allModels:
        return u"AI models"_s;
    case Kind::languageModel:
        return u"Language model"_s;
    case Kind::transcriptModels:
        break;
    }
    return u"Transcription models"_s;
}

void ModelDownloadController::download()
{
    submit(Request{Kind::allModels, std::nullopt});
}

void ModelDownloadController::downloadLanguageModel(std::optional<LlmModel> previousSelection)
{
    submit(Request{Kind::languageModel, previousSelection});
}

void ModelDownloadController::downloadTranscriptModels()
{
    submit(Request{Kind::transcriptModels, std::nullopt});
}

void ModelDownloadController::cancelLanguageDownload()
{
    if (m_cancelToken)
        m_cancelToken->cancel();
}

void ModelDownloadController::cancelQueuedDownload()
{
    if (!m_queued)
        return;
    // The slot is emptied before publishQueue, which reads m_queued to fill the state.
    const Queued dropped = *std::exchange(m_queued, std::nullopt);
    publishQueue();
    if (dropped.request.kind == Kind::languageModel)
        restoreSelection(dropped.request.previousSelection);
}

void ModelDownloadController::retry()
{
    // Goes through submit like any other request, so a retry during a run waits in the slot. The
    // repeated request still carries its previous selection, which a later cancel can restore.
    if (m_lastRequest)
        submit(*m_lastRequest);
    else
        download();
}

void ModelDownloadController::submit(Request request)
{
    if (!m_running) {
        start(std::move(request));
        return;
    }
    // One slot: the newer request wins. A language-model request pushed out by another kind will
    // never run, so the choice it was made for is given back; one pushed out by another
    // language-model request leaves the choice to that one.
    const bool languageModel = request.kind == Kind::languageModel;
    // This model is only for showing what waits; start reads the model again when the request's
    // turn comes.
    const std::optional<LlmModel> llm = languageModel ? std::optional(ref().read(effectiveLlmProvider)) : std::nullopt;
    const std::optional<Queued> replaced = std::exchange(m_queued, Queued{std::move(request), llm});
    publishQueue();
    if (replaced && replaced->request.kind == Kind::languageModel && !languageModel)
        restoreSelection(replaced->request.previousSelection);
}

void ModelDownloadController::start(Request request)
{
    m_lastRequest = request;
    m_running = request;
    // A chain of queued runs shares one completion, because finishRun completes it only when
    // nothing waits. With A running and B queued, a waiter that came during A is released after B.
    if (!m_downloadsEnded || m_downloadsEnded->isCompleted())
        m_downloadsEnded = std::make_shared<Completion>();
    std::optional<DownloadCancelToken> cancel;
    std::optional<LlmModel> llm;
    if (request.kind == Kind::languageModel) {
        cancel = DownloadCancelToken();
        // The controller and the run hold the same token, so cancelLanguageDownload reaches the
        // run that is going on. The other kinds get no token and cannot be stopped this way.
        m_cancelToken = cancel;
        // The model in effect now: a request that waited fetches what is chosen when it starts.
        llm = ref().read(effectiveLlmProvider);
    }
    ModelDownloadState next;
    next.status = ModelDownloadStatus::downloading;
    next.llm = llm;
    next.queuedLabel = state().queuedLabel;
    next.queuedLlm = state().queuedLlm;
    // Published before _run is called, because the coroutine starts at once and may report
    // progress or even finish before it returns.
    setState(std::move(next));
    auto running = _run(shared_from_this(), std::move(request), std::move(cancel));
}

// The controller is passed in as a shared pointer so that it outlives each suspension; the task
// returned to start is not kept.
QCoro::Task<void> ModelDownloadController::_run(std::shared_ptr<ModelDownloadController> self, Request request,
                                                std::optional<DownloadCancelToken> cancel)
{
    std::exception_ptr failure;
    try {
        const auto service = self->ref().read(modelServiceProvider);
        // The callback holds the controller weakly, so a service that keeps it does not keep the
        // controller alive.
        const std::weak_ptr<ModelDownloadController> weak = self;
        const ModelProgress onProgress = [weak](const QString &stage, double fraction) {
            const auto controller = weak.lock();
            if (!controller || !controller->mounted())
                return;
            // Changes a copy of the current state, so the model and the queue fields survive each
            // progress report.
            ModelDownloadState next = controller->state();
            next.stage = stage;
            next.progress = fraction;
            controller->setState(std::move(next));
        };
        switch (request.kind) {
        case Kind::allModels: {
            auto downloading = service->downloadModels(onProgress);
            co_await downloading;
            break;
        }
        case Kind::languageModel: {
            // The token is present here because start creates one for each language-model request.
            auto downloading = service->downloadLanguageModel(onProgress, *cancel);
            co_await downloading;
            break;
        }
        case Kind::transcriptModels: {
            auto downloading = service->downloadTranscriptModels(onProgress);
            co_await downloading;
            break;
        }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self->mounted()) {
        // Deletions waiting for this run must not wait forever on a controller that is gone.
        if (const auto ended = self->m_downloadsEnded)
            ended->complete();
        co_return;
    }

    if (!failure) {
        ModelDownloadState next;
        next.queuedLabel = self->state().queuedLabel;
        next.queuedLlm = self->state().queuedLlm;
        self->setState(std::move(next));
        self->invalidateAvailability();
        // Only the request for transcription models alone switches the streaming preview on;
        // downloading all models leaves that setting as it is.
        if (request.kind == Kind::transcriptModels)
            self->ref().notifier(captureSettingsProvider).controller().setStreamingPreview(true);
    } else if (isCancellation(failure) || (cancel && cancel->isCancelled())) {
        // A failure that arrives after the user stopped the download is that stop, not an error.
        // A waiting language-model request sets its own choice when it runs.
        const bool nextIsLanguageModel = self->m_queued && self->m_queued->request.kind == Kind::languageModel;
        if (request.kind == Kind::languageModel && !nextIsLanguageModel)
            self->restoreSelection(request.previousSelection);
        ModelDownloadState next;
        next.status = ModelDownloadStatus::canceled;
        next.queuedLabel = self->state().queuedLabel;
        next.queuedLlm = self->state().queuedLlm;
        self->setState(std::move(next));
        self->invalidateAvailability();
        self->scheduleCanceledReset();
    } else {
        // Built on the current state, so the model, stage and progress reached stay beside the
        // error text.
        ModelDownloadState next = self->state();
        next.status = ModelDownloadStatus::error;
        next.error = failureText(failure);
        self->setState(std::move(next));
    }
    self->finishRun();
}

void ModelDownloadController::finishRun()
{
    // Cleared before the completion below, since waitForDownloads tests m_running again when it
    // resumes.
    m_running.reset();
    m_cancelToken.reset();
    if (m_queued) {
        const Request next = std::exchange(m_queued, std::nullopt)->request;
        // start copies the queue fields from the state, so the emptied slot is published first;
        // otherwise the request would show as running and waiting at once.
        publishQueue();
        start(next);
        return;
    }
    if (const auto ended = m_downloadsEnded)
        ended->complete();
}

void ModelDownloadController::scheduleCanceledReset()
{
    // Each timer remembers its own number. If a second cancellation raises the count from 1 to 2,
    // the timer holding 1 changes nothing, and the newer notice keeps its full time.
    const quint64 cancellation = ++m_cancellations;
    const std::weak_ptr<ModelDownloadController> weak = weak_from_this();
    m_canceledReset = Timers::current().singleShot(kCanceledShownFor, nullptr, [weak, cancellation] {
        const auto self = weak.lock();
        if (!self || !self->mounted() || self->m_cancellations != cancellation
            || self->state().status != ModelDownloadStatus::canceled)
            return;
        self->setState(ModelDownloadState());
    });
}

QCoro::Task<void> ModelDownloadController::waitForDownloads()
{
    // Tested in a loop because a new download may have started between the completion and the
    // moment this coroutine resumes.
    while (mounted() && m_running && m_downloadsEnded && !m_downloadsEnded->isCompleted()) {
        auto ending = Completion::wait(m_downloadsEnded);
        co_await ending;
    }
}

void ModelDownloadController::publishIdle()
{
    ModelDownloadState next;
    next.queuedLabel = state().queuedLabel;
    next.queuedLlm = state().queuedLlm;
    setState(std::move(next));
}

QCoro::Task<void> ModelDownloadController::deleteLanguageModelFor(LlmModel model)
{
    // Keeps the controller alive across the waits below, even if its owner lets go of it.
    const auto self = shared_from_this();
    auto waiting = waitForDownloads();
    co_await waiting;
    if (!mounted())
        co_return;
    // Read after the wait: the run may have changed the model in effect (a cancel restores one).
    const auto service = ref().read(modelServiceProvider);
    const LlmModel effective = ref().read(effectiveLlmProvider);
    try {
        // The model in effect and any other model's file are removed through different service
        // calls.
        if (model == effective) {
            auto deleting = service->deleteLanguageModel();
            co_await deleting;
        } else {
            auto deleting = service->removeLanguageModelFile(model);
            co_await deleting;
        }
    } catch (...) {
        // Part of the model may be gone: the availability answers must not stay stale.
        if (mounted())
            invalidateAvailability();
        // The caller gets the original error, and the published download state is left unchanged.
        throw;
    }
    if (!mounted())
        co_return;
    publishIdle();
    invalidateAvailability();
}

QCoro::Task<void> ModelDownloadController::deleteTranscriptModels()
{
    const auto self = shared_from_this();
    // The same order as for the language model: wait for the downloads, check that the controller
    // is still mounted, and only then fetch the service.
    auto waiting = waitForDownloads();
    co_await waiting;
    if (!mounted())
        co_return;
    const auto service = ref().read(modelServiceProvider);
    try {
        auto deleting = service->deleteTranscriptModels();
        co_await deleting;
    } catch (...) {
        if (mounted())
            invalidateAvailability();
        throw;
    }
    if (!mounted())
        co_return;
    publishIdle();
    invalidateAvailability();
}

void ModelDownloadController::restoreSelection(std::optional<LlmModel> selection)
{
    // An empty selection is passed on too, so a request made when nothing was selected goes back
    // to exactly that.
    ref().notifier(captureSettingsProvider).controller().setSelectedLlm(selection);
}

void ModelDownloadController::invalidateAvailability()
{
    // Called after failed deletions and cancelled downloads as well, since either can leave a
    // different set of files behind.
    Ref &r = ref();
    r.invalidate(modelsAvailableProvider);
    r.invalidate(languageModelAvailableProvider);
    r.invalidate(installedLlmsProvider);
    r.invalidate(transcriptModelsAvailableProvider);
}

void ModelDownloadController::publishQueue()
{
    // Only the two queue fields change, so the running download's status and progress remain.
    ModelDownloadState next = state();
    next.queuedLabel = m_queued ? std::optional<QString>(labelOf(m_queued->request.kind)) : std::nullopt;
    next.queuedLlm = m_queued ? m_queued->llm : std::nullopt;
    setState(std::move(next));
}

} // namespace orvane
