/*
 * Shows a capture's statistics in a side flyout. The rows and both report texts are worked out
 * before the flyout is asked for and handed to its QML as properties, so the panel does no
 * formatting itself. The flyout's result is detached, not waited for.
 */
#include "features/capture/capture_stats_flyout.h"

#include "core/app/run_detached.h"
#include "core/widgets/prompts.h"
#include "features/capture/capture_stats_rows.h"

namespace orvane {

void showCaptureStats(ProviderContainer &container, const CaptureStats &stats)
{
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    runDetached(prompts->sideFlyout(
        {.title = QStringLiteral("CAPTURE STATS"),
         .body = QUrl(QStringLiteral("qrc:/Orvane/features/capture/CaptureStatsBody.qml")),
         .properties = {{QStringLiteral("rows"), captureStatsRowsForView(stats)},
                        {QStringLiteral("markdown"), stats.toMarkdown()},
                        {QStringLiteral("json"), stats.toJsonString()}},
         .actions = QUrl(QStringLiteral("qrc:/Orvane/features/capture/CaptureStatsActions.qml"))}));
}

} // namespace orvane
