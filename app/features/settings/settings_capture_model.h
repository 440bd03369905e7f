#pragma once

// The capture settings page (SettingsCaptureScreen.qml): default style, summaries, segment
// length, recording limit, the way to the model prompts, the live transcript during cloud
// capture, keeping the source audio and the microphone. Each change goes at once through one
// setter of the capture settings controller, which clamps, publishes and stores it; the page
// keeps no state of its own.
//
//   SettingsCaptureModel { id: vm }
//   OrvaneSegmented { labels: ["Off", "On"]; selected: vm.liveTranscriptIndex
//                     onChanged: (index) => vm.setLiveTranscriptIndex(index) }
//   SettingsActionRow { id: mic; subtitle: vm.micSubtitle; onClicked: vm.openMicPicker(mic) }
//
// The live transcript shows On only while it is on and its speech model is present; turning it
// on without the model asks to download the model and leaves the setting as it is (a finished
// download turns it on).

#include "core/app/capture_settings.h"
#include "platform/audio/input_device.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace orvane {

class CaptureSettingsController;
struct SheetMenuItem;

class SettingsCaptureModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// 0 for outline, 1 for prose.
    Q_PROPERTY(int styleIndex READ styleIndex NOTIFY settingsChanged)
    /// 1 while summaries are generated.
    Q_PROPERTY(int summariesIndex READ summariesIndex NOTIFY settingsChanged)
    Q_PROPERTY(int segmentSeconds READ segmentSeconds NOTIFY settingsChanged)
    /// "30s".
    Q_PROPERTY(QString segmentText READ segmentText NOTIFY settingsChanged)
    Q_PROPERTY(int maxRecordingSeconds READ maxRecordingSeconds NOTIFY settingsChanged)
    /// "30m", "2h", "1h 30m".
    Q_PROPERTY(QString maxRecordingText READ maxRecordingText NOTIFY settingsChanged)
    /// 1 only while the live transcript is on and its speech model is present.
    Q_PROPERTY(int liveTranscriptIndex READ liveTranscriptIndex NOTIFY settingsChanged)
    /// 1 while the source audio is kept.
    Q_PROPERTY(int keepAudioIndex READ keepAudioIndex NOTIFY settingsChanged)
    /// The microphone row's subtitle.
    Q_PROPERTY(QString micSubtitle READ micSubtitle NOTIFY settingsChanged)

public:
    explicit SettingsCaptureModel(QObject *parent = nullptr);
    ~SettingsCaptureModel() override;

    /// Follows the capture settings and the speech model's presence in `container`, which must
    /// outlive this.
    void start(ProviderContainer &container);

    int styleIndex() const { return m_settings.defaultStyle == NoteStyle::outline ? 0 : 1; }
    int summariesIndex() const { return m_settings.generateSummaries ? 1 : 0; }
    int segmentSeconds() const { return m_settings.segmentSeconds; }
    QString segmentText() const { return QString::number(m_settings.segmentSeconds) + u's'; }
    int maxRecordingSeconds() const { return m_settings.maxRecordingSeconds; }
    QString maxRecordingText() const { return durationText(m_settings.maxRecordingSeconds); }
    int liveTranscriptIndex() const { return m_settings.streamingPreview && m_transcriptModelPresent ? 1 : 0; }
    int keepAudioIndex() const { return m_settings.keepSourceAudio ? 1 : 0; }
    QString micSubtitle() const { return micSubtitleFor(m_settings); }

    Q_INVOKABLE void setStyleIndex(int index);
    Q_INVOKABLE void setSummariesIndex(int index);
    /// The segment slider: whole seconds.
    Q_INVOKABLE void setSegmentSeconds(double seconds);
    /// The recording-limit slider: whole seconds.
    Q_INVOKABLE void setMaxRecordingSeconds(double seconds);
    /// The "Model prompts" row: the prompts page on top of this one.
    Q_INVOKABLE void openPrompts();
    /// The live-transcript control.
    Q_INVOKABLE void setLiveTranscriptIndex(int index);
    Q_INVOKABLE void setKeepAudioIndex(int index);
    /// The microphone row: the picker under `anchor`.
    Q_INVOKABLE void openMicPicker(QQuickItem *anchor);

    /// setLiveTranscriptIndex, awaitable: completes once the download question (if any) is
    /// answered.
    QCoro::Task<void> chooseLiveTranscript(int index);
    /// openMicPicker, awaitable: completes once the menu has closed. `anchored`: an anchor was
    /// given, so its disappearance stops the picker.
    QCoro::Task<void> runMicPicker(QPointer<QQuickItem> anchor, bool anchored);

    /// `seconds` as "30m", "2h" or "1h 30m".
    static QString durationText(int seconds);
    /// The microphone row's subtitle for `settings`.
    static QString micSubtitleFor(const CaptureSettings &settings);
    /// The picker's entries for `devices` with the choice in `settings`; their actions are left
    /// empty.
    static QList<SheetMenuItem> micMenuItems(const QList<InputDevice> &devices, const CaptureSettings &settings);

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void settingsChanged();

private:
    CaptureSettingsController *controller() const;

    ProviderContainer *m_container = nullptr;
    CaptureSettings m_settings;
    bool m_transcriptModelPresent = false;
    std::vector<Subscription> m_subscriptions;
};

} // namespace orvane
