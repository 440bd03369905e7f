/*
 * Asks the user before downloading the models or stopping a language-model download, and passes a
 * confirmed choice to the download controller. Each function is a coroutine that opens a dialog,
 * suspends until it is answered and only then acts. The container is held by reference and read
 * again after the wait, so it must outlive the open dialog.
 */
#include "core/widgets/models/model_download_prompt.h"

#include "core/app/model_download_controller.h"
#include "core/pipeline/llm_catalog.h"
#include "core/pipeline/model_providers.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"

namespace orvane {

QString modelDownloadPromptText(const QString &size)
{
    // The size is inserted as given, so it has to read well in mid-sentence, as "about 2.6 GB"
    // does.
    return QStringLiteral("Orvane can transcribe and organize your voice notes entirely on your device \u2014 "
                          "nothing is uploaded by default. This needs a one-time download of ")
        + size + QStringLiteral(" to fetch the necessary models. Wi-Fi recommended.");
}

QCoro::Task<void> showModelDownloadPrompt(ProviderContainer &container)
{
    // The size of the model in effect now: a choice made in the settings since start-up counts.
    const QString size = firstRunDownloadSize(container.read(effectiveLlmProvider));
    // Held in the coroutine for the whole wait, so the prompts object stays alive while its dialog
    // is open.
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto asking = prompts->confirm({.message = modelDownloadPromptText(size),
                                    .confirmLabel = QStringLiteral("Download"),
                                    .title = QStringLiteral("Set up on-device AI"),
                                    .cancelLabel = QStringLiteral("Not now"),
                                    .destructive = false});
    const std::optional<bool> answer = co_await asking;
    // An empty optional equals neither true nor false, so a dismissed dialog passes both branches:
    // no download and no toast.
    if (answer == true)
        container.notifier(modelDownloadControllerProvider).download();
    else if (answer == false)
        showOrvaneToast(QStringLiteral("You can download the models anytime from Settings."));
}

QCoro::Task<void> confirmCancelModelDownload(ProviderContainer &container)
{
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    // Stopping loses nothing the user had: the earlier model stays, so not the destructive colour.
    auto asking = prompts->confirm({.message = QStringLiteral("Cancel downloading the language model? Your previously "
                                                              "selected model stays in use. You can start this "
                                                              "download again anytime."),
                                    .confirmLabel = QStringLiteral("Stop download"),
                                    .title = QStringLiteral("Stop the download?"),
                                    .destructive = false});
    // A refusal and a dismissal both fail this comparison and leave the download running.
    if (co_await asking == true)
        container.notifier(modelDownloadControllerProvider).cancelLanguageDownload();
}

} // namespace orvane
