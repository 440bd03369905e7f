#pragma once

// The AI settings page (SettingsAiScreen.qml): cloud processing and its options, the on-device
// speech model (present or not, its size, CPU or GPU, which GPU) and the on-device language model
// (which one, CPU or GPU). Every value lives in the capture settings and is written through their
// controller; downloads and removals go through the model download controller. The page keeps no
// state of its own: each row follows the observed values (settingsAiRows says how).
//
//   SettingsAiModel { id: vm }
//   OrvaneSegmented { labels: ["Off", "On"]; selected: vm.cloudIndex
//                     onChanged: (index) => vm.setCloudIndex(index) }
//   SettingsActionRow { id: gpuRow; visible: vm.gpuRow; subtitle: vm.gpuRowSubtitle
//                       onClicked: vm.openGpuMenu(gpuRow) }
//
// Turning cloud processing on asks for consent first (unless given before) and changes nothing
// when it is refused. Choosing a speech-model size whose file is missing asks to download it and
// keeps the old size unless the user says Download. Removing the speech model while an on-device
// capture runs warns that the capture will be discarded. Choosing another GPU after a GPU
// transcription has run in this process needs a restart, which the page then says.

#include "core/app/capture_settings.h"
#include "core/sync/pro_types.h"
#include "features/settings/settings_ai_rows.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace orvane {

class CaptureSettingsController;
struct SheetMenuItem;

class SettingsAiModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// 1 while cloud processing is on.
    Q_PROPERTY(int cloudIndex READ cloudIndex NOTIFY rowsChanged)
    /// The transcription mode, speaker, prose-strength and usage rows are shown.
    Q_PROPERTY(bool cloudRows READ cloudRows NOTIFY rowsChanged)
    Q_PROPERTY(int cloudAsrModeIndex READ cloudAsrModeIndex NOTIFY rowsChanged)
    Q_PROPERTY(bool cloudAsrModeEnabled READ cloudAsrModeEnabled NOTIFY rowsChanged)
    Q_PROPERTY(QString cloudAsrModeSubtitle READ cloudAsrModeSubtitle NOTIFY rowsChanged)
    Q_PROPERTY(int detectSpeakersIndex READ detectSpeakersIndex NOTIFY rowsChanged)
    Q_PROPERTY(int proseStrengthIndex READ proseStrengthIndex NOTIFY rowsChanged)
    Q_PROPERTY(QString proseStrengthSubtitle READ proseStrengthSubtitle NOTIFY rowsChanged)
    /// "2.5 / 10 hrs", or "—" without figures.
    Q_PROPERTY(QString usageText READ usageText NOTIFY usageChanged)
    /// The usage bar's fill, 0 to 1.
    Q_PROPERTY(double usageFraction READ usageFraction NOTIFY usageChanged)

    /// The "Transcription" row: the speech model is present and no download is under way.
    Q_PROPERTY(bool transcriptInstalledRow READ transcriptInstalledRow NOTIFY rowsChanged)
    /// The "Download transcription model" row.
    Q_PROPERTY(bool transcriptDownloadRow READ transcriptDownloadRow NOTIFY rowsChanged)
    Q_PROPERTY(int asrModelIndex READ asrModelIndex NOTIFY rowsChanged)
    Q_PROPERTY(QString asrModelSubtitle READ asrModelSubtitle NOTIFY rowsChanged)
    Q_PROPERTY(int asrBackendIndex READ asrBackendIndex NOTIFY rowsChanged)
    Q_PROPERTY(bool asrBackendEnabled READ asrBackendEnabled NOTIFY rowsChanged)
    Q_PROPERTY(QString asrBackendSubtitle READ asrBackendSubtitle NOTIFY rowsChanged)
    /// The GPUs are still being listed.
    Q_PROPERTY(bool gpuVerifying READ gpuVerifying NOTIFY rowsChanged)
    Q_PROPERTY(bool gpuRow READ gpuRow NOTIFY rowsChanged)
    Q_PROPERTY(QString gpuRowSubtitle READ gpuRowSubtitle NOTIFY rowsChanged)
    Q_PROPERTY(bool restartNotice READ restartNotice NOTIFY rowsChanged)

    /// The on-device shaping section.
    Q_PROPERTY(bool shapingSection READ shapingSection NOTIFY rowsChanged)
    Q_PROPERTY(QString languageModelSubtitle READ languageModelSubtitle NOTIFY rowsChanged)
    Q_PROPERTY(int gemmaBackendIndex READ gemmaBackendIndex NOTIFY rowsChanged)
    Q_PROPERTY(bool gemmaBackendEnabled READ gemmaBackendEnabled NOTIFY rowsChanged)
    Q_PROPERTY(QString gemmaBackendSubtitle READ gemmaBackendSubtitle NOTIFY rowsChanged)

public:
    explicit SettingsAiModel(QObject *parent = nullptr);
    ~SettingsAiModel() override;

    /// Follows the settings, models, downloads and GPUs of `container`, which must outlive this.
    void start(ProviderContainer &container);

    const SettingsAiRows &rows() const { return m_rows; }
    int cloudIndex() const { return m_rows.cloudIndex; }
    bool cloudRows() const { return m_rows.cloudRows; }
    int cloudAsrModeIndex() const { return m_rows.cloudAsrModeIndex; }
    bool cloudAsrModeEnabled() const { return m_rows.cloudAsrModeEnabled; }
    QString cloudAsrModeSubtitle() const { return m_rows.cloudAsrModeSubtitle; }
    int detectSpeakersIndex() const { return m_rows.detectSpeakersIndex; }
    int proseStrengthIndex() const { return m_rows.proseStrengthIndex; }
    QString proseStrengthSubtitle() const { return m_rows.proseStrengthSubtitle; }
    QString usageText() const { return cloudUsageText(m_usage); }
    double usageFraction() const { return cloudUsageFraction(m_usage); }
    bool transcriptInstalledRow() const { return m_rows.transcriptRow == TranscriptModelRow::installed; }
    bool transcriptDownloadRow() const { return m_rows.transcriptRow == TranscriptModelRow::download; }
    int asrModelIndex() const { return m_rows.asrModelIndex; }
    QString asrModelSubtitle() const { return m_rows.asrModelSubtitle; }
    int asrBackendIndex() const { return m_rows.asrBackendIndex; }
    bool asrBackendEnabled() const { return m_rows.asrBackendEnabled; }
    QString asrBackendSubtitle() const { return m_rows.asrBackendSubtitle; }
    bool gpuVerifying() const { return m_rows.gpuVerifying; }
    bool gpuRow() const { return m_rows.gpuRow; }
    QString gpuRowSubtitle() const { return m_rows.gpuRowSubtitle; }
    bool restartNotice() const { return m_rows.restartNotice; }
    bool shapingSection() const { return m_rows.shapingSection; }
    QString languageModelSubtitle() const { return m_rows.languageModelSubtitle; }
    int gemmaBackendIndex() const { return m_rows.gemmaBackendIndex; }
    bool gemmaBackendEnabled() const { return m_rows.gemmaBackendEnabled; }
    QString gemmaBackendSubtitle() const { return m_rows.gemmaBackendSubtitle; }

    /// The cloud control: On asks for consent first, Off applies at once.
    Q_INVOKABLE void setCloudIndex(int index);
    Q_INVOKABLE void setCloudAsrModeIndex(int index);
    Q_INVOKABLE void setDetectSpeakersIndex(int index);
    Q_INVOKABLE void setProseStrengthIndex(int index);
    /// The "Transcription" row: asks, then removes the speech model.
    Q_INVOKABLE void removeTranscriptModel();
    /// The "Download transcription model" row.
    Q_INVOKABLE void downloadTranscriptModel();
    /// The speech-model size control.
    Q_INVOKABLE void setAsrModelIndex(int index);
    /// The transcription processing control.
    Q_INVOKABLE void setAsrBackendIndex(int index);
    /// A tap on the transcription processing control while it takes none.
    Q_INVOKABLE void asrBackendDisabledTap();
    /// The "GPU selection" row: the GPU menu under `anchor`.
    Q_INVOKABLE void openGpuMenu(QQuickItem *anchor);
    /// The "Language model" row: the language-model picker.
    Q_INVOKABLE void openLanguageModels();
    /// The language processing control.
    Q_INVOKABLE void setGemmaBackendIndex(int index);
    /// A tap on the language processing control while it takes none.
    Q_INVOKABLE void gemmaBackendDisabledTap();

    /// setCloudIndex(1), awaitable: completes once the consent question (if any) is answered.
    QCoro::Task<void> enableCloud();
    /// setAsrModelIndex, awaitable: completes once the download question (if any) is answered.
    QCoro::Task<void> pickAsr(AsrModel model);
    /// removeTranscriptModel, awaitable: completes once the removal (if confirmed) is done.
    QCoro::Task<void> confirmDeleteTranscript();
    /// openGpuMenu, awaitable: completes once the menu has closed.
    QCoro::Task<void> pickAsrGpu(QPointer<QQuickItem> anchor);

    /// The GPU menu's entries for `gpus` with `device` chosen; their actions are left empty.
    static QList<SheetMenuItem> gpuMenuItems(const QList<AsrGpu> &gpus, std::optional<int> device);

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void rowsChanged();
    void usageChanged();

private:
    CaptureSettingsController *controller() const;
    void recompute();
    /// Watches the usage figures while the usage row is shown, and lets them go when it is not.
    void followUsage(bool shown);
    /// Chooses `device` for speech recognition (none: automatic).
    void chooseGpu(std::optional<int> device);

    ProviderContainer *m_container = nullptr;
    SettingsAiInputs m_inputs;
    SettingsAiRows m_rows;
    std::optional<ProUsage> m_usage;
    std::vector<Subscription> m_subscriptions;
    Subscription m_usageSubscription;
    bool m_followingUsage = false;
};

} // namespace orvane
