/*
 * Connects the capture page to the shared settings. start subscribes to the settings and to the
 * speech model's presence, and the copies kept from them feed the getters. Setters go through the
 * controller and leave the local copy alone, so a change shows once the subscription delivers it.
 * The download question and the microphone menu run as detached coroutines, which check after
 * waiting that the page still exists. Before start, the setters and openers do nothing.
 */
#include "features/settings/settings_capture_model.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/mic_input.h"
#include "core/app/model_download_controller.h"
#include "core/app/run_detached.h"
#include "core/pipeline/model_providers.h"
#include "core/widgets/models/asr_model_download_prompt.h"
#include "core/widgets/prompts.h"
#include "platform/state/qml_provider_scope.h"
#include "platform/text/trim.h"
#include "router/navigation_actions.h"

#include <QQmlEngine>

#include <cmath>

namespace orvane {

SettingsCaptureModel::SettingsCaptureModel(QObject *parent)
    : QObject(parent)
{
}

SettingsCaptureModel::~SettingsCaptureModel() = default;

void SettingsCaptureModel::componentComplete()
{
    // qmlEngine gives null for an object that QML did not create; such an owner calls start
    // itself.
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void SettingsCaptureModel::start(ProviderContainer &container)
{
    // A second call is ignored, so the subscriptions are not doubled and the container stays the
    // first one.
    if (m_container)
        return;
    m_container = &container;
    m_subscriptions.push_back(container.watch(captureSettingsProvider, [this](const CaptureSettings &settings) {
        if (settings == m_settings)
            return;
        m_settings = settings;
        Q_EMIT settingsChanged();
    }));
    // While the check runs or when it failed, the model counts as missing.
    m_subscriptions.push_back(container.watch(transcriptModelsAvailableProvider, [this](const AsyncValue<bool> &value) {
        const bool present = !value.isLoading() && value.hasValue() && value.value();
        if (present == m_transcriptModelPresent)
            return;
        // Presence shares settingsChanged with the settings because liveTranscriptIndex depends on
        // both.
        m_transcriptModelPresent = present;
        Q_EMIT settingsChanged();
    }));
}

CaptureSettingsController *SettingsCaptureModel::controller() const
{
    // Null until start has run, so callers test the result before use.
    return m_container ? &m_container->notifier(captureSettingsProvider).controller() : nullptr;
}

void SettingsCaptureModel::setStyleIndex(int index)
{
    if (CaptureSettingsController *settings = controller())
        settings->setDefaultStyle(index == 0 ? NoteStyle::outline : NoteStyle::prose);
}

void SettingsCaptureModel::setSummariesIndex(int index)
{
    if (CaptureSettingsController *settings = controller())
        settings->setGenerateSummaries(index == 1);
}

void SettingsCaptureModel::setSegmentSeconds(double seconds)
{
    CaptureSettingsController *settings = controller();
    // lround has no defined result for NaN or infinity, so those are dropped. Other values round
    // to the nearest second: 29.6 becomes 30.
    if (settings && std::isfinite(seconds))
        settings->setSegmentSeconds(int(std::lround(seconds)));
}

void SettingsCaptureModel::setMaxRecordingSeconds(double seconds)
{
    CaptureSettingsController *settings = controller();
    if (settings && std::isfinite(seconds))
        settings->setMaxRecordingSeconds(int(std::lround(seconds)));
}

void SettingsCaptureModel::openPrompts()
{
    if (m_container)
        runDetached(openSettingsPane(*m_container, SettingsPane::prompts, true, this));
}

void SettingsCaptureModel::setLiveTranscriptIndex(int index)
{
    runDetached(chooseLiveTranscript(index));
}

// Off applies at once, as does On with the model present. Otherwise the question is asked and at
// most a download starts; the setting is not written here.
QCoro::Task<void> SettingsCaptureModel::chooseLiveTranscript(int index)
{
    CaptureSettingsController *settings = controller();
    if (!settings)
        co_return;
    if (index == 0) {
        settings->setStreamingPreview(false);
        co_return;
    }
    if (m_transcriptModelPresent) {
        settings->setStreamingPreview(true);
        co_return;
    }
    // The page may be closed while the question is open. The container reference is taken
    // beforehand because m_container cannot be read once this object is gone.
    const QPointer<SettingsCaptureModel> self(this);
    ProviderContainer &container = *m_container;
    auto asking = showAsrModelDownloadPrompt(
        container,
        QStringLiteral("The live transcript runs on-device. This requires the transcription model, a one-time about "
                       "150 MB download."),
        QStringLiteral("Download the transcription model?"));
    const std::optional<bool> answer = co_await asking;
    // Both a refusal and an empty answer stop here.
    if (!self || answer != true)
        co_return;
    container.notifier(modelDownloadControllerProvider).downloadTranscriptModels();
}

void SettingsCaptureModel::setKeepAudioIndex(int index)
{
    if (CaptureSettingsController *settings = controller())
        settings->setKeepSourceAudio(index == 1);
}

void SettingsCaptureModel::openMicPicker(QQuickItem *anchor)
{
    // Whether an anchor was given is recorded now, because a QPointer that has become null later
    // looks the same as one that never had an item.
    runDetached(runMicPicker(anchor, anchor != nullptr));
}

QCoro::Task<void> SettingsCaptureModel::runMicPicker(QPointer<QQuickItem> anchor, bool anchored)
{
    if (!m_container)
        co_return;
    const QPointer<SettingsCaptureModel> self(this);
    ProviderContainer &container = *m_container;
    QList<InputDevice> devices;
    try {
        auto listing = container.readFuture(inputDevicesProvider);
        devices = co_await listing;
    } catch (const std::exception &) {
        // Listing failures come back as an empty list; anything else offers the default only.
    }
    // An anchor that vanished or was hidden during listing ends the picker, while a call made
    // without one goes on.
    if (!self || (anchored && (!anchor || !anchor->isVisible())))
        co_return;

    QList<SheetMenuItem> items = micMenuItems(devices, m_settings);
    // The actions capture the container and their own copies of id and label, not this, so a tap
    // does not depend on the page still existing.
    const auto choose = [&container](std::optional<QString> id, std::optional<QString> label) {
        return [&container, id = std::move(id), label = std::move(label)] {
            container.notifier(captureSettingsProvider).controller().setMicDevice(id, label);
        };
    };
    items[0].onTap = choose(std::nullopt, std::nullopt);
    // Entry 0 is the system default, so device i belongs to entry i + 1: two devices make three
    // entries. This relies on micMenuItems keeping the device order and skipping none.
    for (qsizetype i = 0; i < devices.size(); ++i)
        items[i + 1].onTap = choose(devices.at(i).id, devices.at(i).label);
    const std::shared_ptr<Prompts> prompts = container.read(promptsProvider);
    auto menu = prompts->sheetMenu({.items = std::move(items), .anchor = anchor});
    co_await menu;
}

QString SettingsCaptureModel::durationText(int seconds)
{
    // Leftover seconds are dropped, not rounded: 5400 gives "1h 30m", 7200 gives "2h", 90 gives
    // "1m" and 45 gives "0m".
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    if (hours == 0)
        return QString::number(minutes) + u'm';
    if (minutes == 0)
        return QString::number(hours) + u'h';
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
}

QString SettingsCaptureModel::micSubtitleFor(const CaptureSettings &settings)
{
    if (!settings.micDeviceId)
        return QStringLiteral("System default. Choose which input device to record from.");
    // The label comes from the settings, not from the device list, so the name shows even when the
    // device is not connected.
    const QString label = settings.micDeviceLabel ? trimWs(*settings.micDeviceLabel) : QString();
    return label.isEmpty() ? QStringLiteral("Selected input") : label;
}

QList<SheetMenuItem> SettingsCaptureModel::micMenuItems(const QList<InputDevice> &devices,
                                                       const CaptureSettings &settings)
{
    QList<SheetMenuItem> items{
        {.icon = QStringLiteral("mic"), .label = QStringLiteral("System default"), .selected = !settings.micDeviceId}};
    for (const InputDevice &device : devices) {
        const QString label = trimWs(device.label);
        items.append({.icon = QStringLiteral("waveform"),
                      .label = label.isEmpty() ? QStringLiteral("Microphone") : label,
                      .selected = settings.micDeviceId == device.id});
    }
    return items;
}

} // namespace orvane
