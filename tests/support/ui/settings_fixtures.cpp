/*
 * Prepares the settings pages by stacking changes on the demo scene: preferences and model files
 * are written straight away, provider overrides are queued in the context, and work that needs a
 * live view goes into afterLoad. The demo runs first in each fixture, so its afterLoad step can be
 * wrapped and preferences set here replace its own values. Whether a pane is opened depends on the
 * layout found once the view is loaded.
 */
#include "support/ui/settings_fixtures.h"

#include "core/app/asr_gpu_service.h"
#include "core/app/capture_settings_controller.h"
#include "core/app/cloud_consent.h"
#include "core/app/launch_preferences_controller.h"
#include "core/app/model_download_controller.h"
#include "core/app/run_detached.h"
#include "core/pipeline/llm_catalog.h"
#include "core/pipeline/model_paths.h"
#include "core/pipeline/model_providers.h"
#include "core/pipeline/whisper_service.h"
#include "core/widgets/prompts.h"
#include "features/settings/model_picker_sheet.h"
#include "features/settings/pro_usage_provider.h"
#include "platform/prefs/preferences.h"
#include "router/pane_layout.h"
#include "router/pane_state.h"
#include "router/router.h"

#include "support/ui/qml_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace orvane::test {

namespace {

// Opens `pane` in the settings pane when the scene shows "/settings" in the two-pane layout.
void afterDemoShowPane(UiFixtureContext &context, const UiFixture &demo, SettingsPane pane)
{
    demo(context);
    // The capture takes the demo's step before the assignment replaces it, so the demo has to have
    // set one. That step runs first, and the route and layout are checked only after it.
    context.afterLoad = [opened = context.afterLoad, pane](QmlHarness &ui) {
        opened(ui);
        ProviderContainer &container = ui.container();
        if (container.read(routerProvider)->location() != u"/settings" || !isExpanded(container))
            return;
        container.notifier(settingsPaneProvider).open(pane);
        // Let the pane's view be made and drawn.
        QTest::qWait(500);
        ui.settle();
    };
}

// Writes a stand-in model file at `path`.
void writeModelFile(const QString &path)
{
    // QFile does not make missing folders, so the file's folder is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // "weights" is 7 bytes long, so a short write is reported as well as a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write("weights") != 7)
        qWarning("The fixture's model file could not be written");
}

// Two GPUs listed for speech recognition, and the language models kept in `models`.
void aiEnvironment(UiFixtureContext &context, const QString &models)
{
    // The first number in each entry is the device index that the asrGpuDevice preference refers
    // to.
    context.overrides.push_back(asrGpusProvider.overrideWithValue(
        {{0, QStringLiteral("AMD Radeon RX 7600"), QStringLiteral("discrete")},
         {1, QStringLiteral("Intel Iris Xe Graphics"), QStringLiteral("integrated")}}));
    // Starts from the system's environment and replaces only the language model folders, so that
    // the lookup goes to the scene's own folder.
    context.overrides.push_back(modelEnvironmentProvider.overrideWith([models](Ref &) {
        ModelEnvironment environment = ModelEnvironment::system();
        environment.llmRoots = LlmFolderRoots{models, {}, {}};
        return environment;
    }));
}

} // namespace

void capture7200Fixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoShowPane(context, demo, SettingsPane::capture);
    Preferences &preferences = *context.preferences;
    // 7200 s is the two-hour limit. The values are written before the view is loaded, so the page
    // finds them when it is first built.
    preferences.setInt(QString::fromUtf16(CaptureSettingsKeys::maxRecordingSeconds), 7200);
    preferences.setInt(QString::fromUtf16(CaptureSettingsKeys::segmentSeconds), 30);
    preferences.setString(QString::fromUtf16(CaptureSettingsKeys::micDeviceId),
                          QStringLiteral("alsa_input.usb-desk-microphone"));
    preferences.setString(QString::fromUtf16(CaptureSettingsKeys::micDeviceLabel), QStringLiteral("Desk microphone"));
}

void generalPaneFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoShowPane(context, demo, SettingsPane::general);
    Preferences &preferences = *context.preferences;
    // The two values belong together: the first says that one particular notebook opens at launch,
    // the second gives that notebook's id.
    preferences.setString(QString::fromUtf16(kLaunchShelfKey), QStringLiteral("specificNotebook"));
    preferences.setString(QString::fromUtf16(kLaunchSpecificNotebookKey), QStringLiteral("field-notes"));
}

void aiCloudOnFixture(UiFixtureContext &context, const UiFixture &demo)
{
    afterDemoShowPane(context, demo, SettingsPane::ai);
    aiEnvironment(context, context.folder + QStringLiteral("/models"));
    // 9,000 s of 36,000 s is 2.5 of 10 hours, a quarter of the allowance.
    context.overrides.push_back(proUsageProvider.overrideWithValue(ProUsage{.usedSeconds = 9000, .limitSeconds = 36000}));
    Preferences &preferences = *context.preferences;
    // Cloud processing and the consent to it are separate preferences; the scene needs both to
    // show it on and agreed.
    preferences.setBool(QString::fromUtf16(CaptureSettingsKeys::cloudProcessing), true);
    preferences.setBool(QString::fromUtf16(CloudConsentKeys::consented), true);
    preferences.setString(QString::fromUtf16(CaptureSettingsKeys::cloudAsrMode), QStringLiteral("accuracy"));
    preferences.setString(QString::fromUtf16(CaptureSettingsKeys::asrBackend), QStringLiteral("gpu"));
    // Index 0 is the discrete GPU listed by aiEnvironment.
    preferences.setInt(QString::fromUtf16(CaptureSettingsKeys::asrGpuDevice), 0);
    writeModelFile(WhisperService::modelFilePathFor(QStringLiteral("base")));
}

void modelPickerFixture(UiFixtureContext &context, const UiFixture &demo)
{
    // The same folder serves the environment override and the model file written below; if they
    // differed, the picker would not find the model installed.
    const QString models = context.folder + QStringLiteral("/models");
    demo(context);
    aiEnvironment(context, models);
    context.overrides.push_back(promptsProvider.overrideWithValue(makeHostedPrompts()));
    writeModelFile(WhisperService::modelFilePathFor(QStringLiteral("base")));
    writeModelFile(desktopLlmPath(llmSpec(LlmModel::e2b).fileName, LlmFolderRoots{models, {}, {}}));
    context.afterLoad = [opened = context.afterLoad](QmlHarness &ui) {
        opened(ui);
        ProviderContainer &container = ui.container();
        // Unlike afterDemoShowPane, this goes to the settings by itself in the two-pane layout. In
        // the narrow layout the picker opens over the route already shown.
        if (isExpanded(container)) {
            container.read(routerProvider)->go(QStringLiteral("/settings"));
            ui.settle();
            container.notifier(settingsPaneProvider).open(SettingsPane::ai);
            QTest::qWait(500);
            ui.settle();
        }
        // The state is set directly on the controller, so the picker shows a download at 42 %
        // without one being started here.
        ModelDownloadState download;
        download.status = ModelDownloadStatus::downloading;
        download.progress = 0.42;
        download.stage = QStringLiteral("Language model");
        download.llm = LlmModel::e4b;
        container.notifier(modelDownloadControllerProvider).setState(download);
        // Not awaited, so that the step can go on to the shot while the picker is still open.
        runDetached(showModelPickerSheet(container));
        // The panel slides in frame by frame; a panel still sliding is shot as it stands.
        (void)QTest::qWaitFor(
            [&ui] {
                const QObject *panel = ui.findObject<QObject>(QStringLiteral("sideFlyout"));
                return panel && panel->property("progress").toReal() >= 1.0;
            },
            5000);
        ui.settle();
    };
}

} // namespace orvane::test
