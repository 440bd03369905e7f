#pragma once

// Runs the model downloads that the screens ask for, one at a time, through the current model
// service, with one waiting slot: a request made while another runs takes the slot (replacing
// the one there). Its state shows the run's progress, a failure, or a cancellation; after each
// download or deletion the model availability providers are invalidated.
//
// A language-model download starts after the user has already chosen the new model; cancelling
// it puts the earlier choice back, and so does dropping such a request from the slot. A waiting
// request is taken up afresh when its turn comes: a language-model request then fetches the model
// in effect at that moment.
//
// A deletion asked for while a download runs waits until no download runs any more (the slot's
// request included), so that the state never reads idle while a run goes on.

#include "core/pipeline/llm_catalog.h"
#include "core/pipeline/model_download.h"
#include "platform/async/completion.h"
#include "platform/state/provider_container.h"
#include "platform/time/timers.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orvane {

/// Where the downloads stand.
enum class ModelDownloadStatus { idle, downloading, error, canceled };

/// What the download screens show.
struct ModelDownloadState {
    /// Idle, downloading, failed or cancelled.
    ModelDownloadStatus status = ModelDownloadStatus::idle;
    /// The running stage's fraction, 0 to 1.
    double progress = 0.0;
    /// The running stage: "Transcription model" or "Language model".
    QString stage;
    /// The failure's text while the status is `error`.
    QString error;
    /// The language model being downloaded by a language-model request.
    std::optional<LlmModel> llm;
    /// The label of the request waiting in the slot: "AI models", "Language model" or
    /// "Transcription models".
    std::optional<QString> queuedLabel;
    /// The language model of a waiting language-model request.
    std::optional<LlmModel> queuedLlm;

    /// Only a language-model download can be stopped.
    bool isCancellable() const { return status == ModelDownloadStatus::downloading && llm.has_value(); }

    bool operator==(const ModelDownloadState &) const = default;
};

class ModelDownloadController : public Notifier<ModelDownloadState>,
                                public std::enable_shared_from_this<ModelDownloadController>
{
public:
    /// How long a cancellation stays shown before the state returns to idle.
    static constexpr std::chrono::milliseconds kCanceledShownFor{4000};

    ModelDownloadController() = default;

    /// Idle, with progress 0 and no stage; a rebuild keeps the current state.
    ModelDownloadState build(Ref &ref) override;

    /// Downloads every on-device model ("AI models" while another download runs). The request
    /// that retry repeats.
    void download();
    /// Downloads the language model in effect with a new cancel token. `previousSelection` is the
    /// selection in force before the user chose the new model: a cancellation restores it.
    void downloadLanguageModel(std::optional<LlmModel> previousSelection);
    /// Downloads the speech model of the current size, then turns the live preview on.
    void downloadTranscriptModels();
    /// Cancels the running language-model download, if any.
    void cancelLanguageDownload();
    /// Drops the waiting request; a language-model request gives its selection back.
    void cancelQueuedDownload();
    /// Runs the remembered request again, or download() when there is none.
    void retry();

    /// Deletes the file of `model`: the loaded language model's when it is the one in effect.
    /// Waits for running downloads first; then the state becomes idle. Throws what the deletion
    /// throws.
    QCoro::Task<void> deleteLanguageModelFor(LlmModel model);
    /// Deletes the speech model file of the current size, after running downloads; then the state
    /// becomes idle.
    QCoro::Task<void> deleteTranscriptModels();

    /// Whether a download is running.
    bool isRunning() const { return m_running.has_value(); }

private:
    enum class Kind { allModels, languageModel, transcriptModels };
    /// What one of the three download operations was asked with: enough to ask it again.
    struct Request {
        Kind kind;
        /// For a language-model request: the selection in force before the user chose the model.
        std::optional<LlmModel> previousSelection;
    };
    /// A request in the waiting slot, with the model it showed when it was made.
    struct Queued {
        Request request;
        std::optional<LlmModel> llm;
    };

    static QString labelOf(Kind kind);
    void submit(Request request);
    void start(Request request);
    static QCoro::Task<void> _run(std::shared_ptr<ModelDownloadController> self, Request request,
                                 std::optional<DownloadCancelToken> cancel);
    void finishRun();
    void restoreSelection(std::optional<LlmModel> selection);
    void invalidateAvailability();
    void publishQueue();
    void scheduleCanceledReset();
    QCoro::Task<void> waitForDownloads();
    void publishIdle();

    std::optional<Request> m_running;
    std::optional<Queued> m_queued;
    std::optional<Request> m_lastRequest;
    std::optional<DownloadCancelToken> m_cancelToken;
    /// Completes when the downloads end; made when a run starts with none running.
    std::shared_ptr<Completion> m_downloadsEnded;
    quint64 m_cancellations = 0;
    TimerHandle m_canceledReset;
    bool m_built = false;
};

/// The model download controller.
inline const auto modelDownloadControllerProvider = NotifierProvider<ModelDownloadController>(
    QStringLiteral("modelDownloadController"), [] { return std::make_shared<ModelDownloadController>(); });

} // namespace orvane
