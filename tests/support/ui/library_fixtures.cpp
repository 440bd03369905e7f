/*
 * Brings the library screen into states that the demo library alone does not show. Two scenes wait
 * until the notebooks are listed and then drive a model or a controller directly. The third
 * prepares a preference and provider overrides before the load, and then only waits for the offer
 * to appear.
 */
#include "support/ui/library_fixtures.h"

#include "core/app/model_download_controller.h"
#include "core/app/model_prompt_controller.h"
#include "core/pipeline/model_providers.h"
#include "core/widgets/prompt_service.h"
#include "core/widgets/prompts.h"
#include "features/library/library_model.h"
#include "router/router.h"
#include "support/sync_wait.h"
#include "support/ui/fixture_steps.h"

#include <QQuickItem>
#include <QTest>

namespace orvane::test {

namespace {

// The library's model on screen, once its notebooks are listed; null when it never lists them.
LibraryModel *shownLibrary(QmlHarness &ui)
{
    const std::shared_ptr<Router> router = ui.container().read(routerProvider);
    // Navigates only when the scene was opened elsewhere; the pause lets the change of page play
    // out before the screen is looked up.
    if (router->location() != QStringLiteral("/")) {
        router->go(QStringLiteral("/"));
        QTest::qWait(500);
        ui.settle();
    }
    auto *screen = ui.find(QStringLiteral("libraryScreen"));
    auto *model = screen ? screen->findChild<LibraryModel *>() : nullptr;
    // A missing screen, a missing model and a timeout all end in the same warning and a null
    // result, so callers need a single check.
    if (!model || !waitUntil([model] { return model->status() == QStringLiteral("list"); })) {
        qWarning("The library never listed its notebooks");
        return nullptr;
    }
    return model;
}

} // namespace

void libraryReorderFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui) {
        LibraryModel *model = shownLibrary(ui);
        if (!model)
            return;
        model->beginNotebookEdit();
        QTest::qWait(300);
        ui.settle();
    });
}

void downloadQueuedFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemo(context, demo, [](QmlHarness &ui) {
        // Only the wait matters here: the download state is set once the list is on screen.
        if (!shownLibrary(ui))
            return;
        ModelDownloadState state;
        state.status = ModelDownloadStatus::downloading;
        state.stage = QStringLiteral("Transcription model");
        state.progress = 0.42;
        state.queuedLabel = QStringLiteral("Language model");
        // Written straight into the controller's state, so this step itself starts no download.
        // The progress is a fraction: 0.42 stands for 42 %.
        ui.container().notifier(modelDownloadControllerProvider).setState(state);
        QTest::qWait(100);
        ui.settle();
    });
}

void modelPromptFixture(UiFixtureContext &context, const UiFixture &demo)
{
    demo(context);
    // A first run: the offer was never made and neither model is on this device.
    context.preferences->remove(QString::fromUtf16(kModelsDownloadPromptedKey));
    context.overrides.push_back(modelsAvailableProvider.overrideWithValue(false));
    // Gives a fixed memory size whatever the machine has: 16 << 30 is 17,179,869,184 bytes, or 16
    // GiB. The cast comes before the shift because that value does not fit a 32-bit int.
    context.overrides.push_back(deviceRamProvider.overrideWithValue(std::optional<qint64>(qint64(16) << 30)));
    context.overrides.push_back(promptsProvider.overrideWithValue(makeHostedPrompts()));
    context.afterLoad = [opened = context.afterLoad](QmlHarness &ui) {
        opened(ui);
        waitForPrompt("The model offer never finished its entrance");
        ui.settle();
    };
}

} // namespace orvane::test
