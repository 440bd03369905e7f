#include "core/widgets/models/asr_model_download_prompt.h"

#include "core/widgets/prompts.h"

namespace orvane {

QCoro::Task<std::optional<bool>> showAsrModelDownloadPrompt(ProviderContainer &container, QString body, QString title)
{
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    // Downloading is no loss of anything: the accent button, not the destructive one.
    auto asking = prompts->confirm({.message = std::move(body),
                                    .confirmLabel = QStringLiteral("Download"),
                                    .title = std::move(title),
                                    .cancelLabel = QStringLiteral("Not now"),
                                    .destructive = false});
    co_return co_await asking;
}

} // namespace orvane
