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
    if (!std::exchange(m_built, true))
        return ModelDownloadState();
    return state();
}

void ModelDownloadController::download()
{
    Request request{Kind::allModels, u"AI models"_s, std::nullopt, std::nullopt};
    m_lastRequest = request;
    submit(std::move(request));
}

void ModelDownloadController::downloadLanguageModel(std::optional<LlmModel> previousSelection)
{
    const LlmModel model = ref().read(effectiveLlmProvider);
    submit(Request{Kind::languageModel, u"Language model"_s, model, previousSelection});
}

void ModelDownloadController::downloadTranscriptModels()
{
    submit(Request{Kind::transcriptModels, u"Transcription models"_s, std::nullopt, std::nullopt});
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
    const Request dropped = *std::exchange(m_queued, std::nullopt);
    publishQueue();
    if (dropped.kind == Kind::languageModel)
        restoreSelection(dropped.restoreSelection);
}

void ModelDownloadController::retry()
{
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
    // never run, so the choice it was made for is given back.
    const std::optional<Request> replaced = std::exchange(m_queued, std::move(request));
    publishQueue();
    if (replaced && replaced->kind == Kind::languageModel && m_queued->kind != Kind::languageModel)
        restoreSelection(replaced->restoreSelection);
}

void ModelDownloadController::start(Request request)
{
    m_running = request;
    std::optional<DownloadCancelToken> cancel;
    if (request.kind == Kind::languageModel) {
        cancel = DownloadCancelToken();
        m_cancelToken = cancel;
    }
    ModelDownloadState next;
    next.status = ModelDownloadStatus::downloading;
    next.llm = request.llm;
    next.queuedLabel = state().queuedLabel;
    next.queuedLlm = state().queuedLlm;
    setState(std::move(next));
    auto running = _run(shared_from_this(), std::move(request), std::move(cancel));
}

QCoro::Task<void> ModelDownloadController::_run(std::shared_ptr<ModelDownloadController> self, Request request,
                                                std::optional<DownloadCancelToken> cancel)
{
    std::exception_ptr failure;
    try {
        const auto service = self->ref().read(modelServiceProvider);
        const std::weak_ptr<ModelDownloadController> weak = self;
        const ModelProgress onProgress = [weak](const QString &stage, double fraction) {
            const auto controller = weak.lock();
            if (!controller || !controller->mounted())
                return;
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
    if (!self->mounted())
        co_return;

    if (!failure) {
        ModelDownloadState next;
        next.queuedLabel = self->state().queuedLabel;
        next.queuedLlm = self->state().queuedLlm;
        self->setState(std::move(next));
        self->invalidateAvailability();
        if (request.kind == Kind::transcriptModels)
            self->ref().notifier(captureSettingsProvider).controller().setStreamingPreview(true);
    } else if (isCancellation(failure) || (cancel && cancel->isCancelled())) {
        // A waiting language-model request sets its own choice when it runs.
        const bool nextIsLanguageModel = self->m_queued && self->m_queued->kind == Kind::languageModel;
        if (request.kind == Kind::languageModel && !nextIsLanguageModel)
            self->restoreSelection(request.restoreSelection);
        ModelDownloadState next = self->state();
        next.status = ModelDownloadStatus::canceled;
        self->setState(std::move(next));
        self->invalidateAvailability();
        self->scheduleCanceledReset();
    } else {
        ModelDownloadState next = self->state();
        next.status = ModelDownloadStatus::error;
        next.error = failureText(failure);
        self->setState(std::move(next));
    }
    self->finishRun();
}

void ModelDownloadController::finishRun()
{
    m_running.reset();
    m_cancelToken.reset();
    if (!m_queued)
        return;
    Request next = *std::exchange(m_queued, std::nullopt);
    ModelDownloadState cleared = state();
    cleared.queuedLabel.reset();
    cleared.queuedLlm.reset();
    setState(std::move(cleared));
    start(std::move(next));
}

void ModelDownloadController::scheduleCanceledReset()
{
    const quint64 cancellation = ++m_cancellations;
    const std::weak_ptr<ModelDownloadController> weak = weak_from_this();
    m_canceledReset = Timers::current().singleShot(kCanceledShownFor, nullptr, [weak, cancellation] {
        const auto self = weak.lock();
        if (!self || !self->mounted() || self->m_cancellations != cancellation
            || self->state().status != ModelDownloadStatus::canceled)
            return;
        ModelDownloadState next = self->state();
        next.status = ModelDownloadStatus::idle;
        self->setState(std::move(next));
    });
}

QCoro::Task<void> ModelDownloadController::deleteLanguageModelFor(LlmModel model)
{
    const auto self = shared_from_this();
    const auto service = ref().read(modelServiceProvider);
    const LlmModel effective = ref().read(effectiveLlmProvider);
    try {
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
        throw;
    }
    if (!mounted())
        co_return;
    setState(ModelDownloadState{ModelDownloadStatus::idle, 0.0, {}, {}, std::nullopt, state().queuedLabel,
                                state().queuedLlm});
    invalidateAvailability();
}

QCoro::Task<void> ModelDownloadController::deleteTranscriptModels()
{
    const auto self = shared_from_this();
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
    setState(ModelDownloadState{ModelDownloadStatus::idle, 0.0, {}, {}, std::nullopt, state().queuedLabel,
                                state().queuedLlm});
    invalidateAvailability();
}

void ModelDownloadController::restoreSelection(std::optional<LlmModel> selection)
{
    ref().notifier(captureSettingsProvider).controller().setSelectedLlm(selection);
}

void ModelDownloadController::invalidateAvailability()
{
    Ref &r = ref();
    r.invalidate(modelsAvailableProvider);
    r.invalidate(languageModelAvailableProvider);
    r.invalidate(installedLlmsProvider);
    r.invalidate(transcriptModelsAvailableProvider);
}

void ModelDownloadController::publishQueue()
{
    ModelDownloadState next = state();
    next.queuedLabel = m_queued ? std::optional<QString>(m_queued->label) : std::nullopt;
    next.queuedLlm = m_queued ? m_queued->llm : std::nullopt;
    setState(std::move(next));
}

} // namespace orvane
