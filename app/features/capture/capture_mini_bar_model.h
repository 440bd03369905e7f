#pragma once

// The capture mini bar (CaptureMiniBar.qml): the 64-pixel bar that shows a running capture while
// its screen is not shown, as a recording bar (pause, resume, stop) or a processing bar, and
// brings the capture back when tapped. It sits above the note player's bar while that shows.
//
//   CaptureMiniBarModel { id: bar }
//   Item { visible: bar.visible; x: bar.left; anchors.bottomMargin: bar.bottom }

#include "features/capture/capture_stage.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace orvane {

/// The processing bar's stage line: "Saving recording · 37%", "Uploading…", "Shaping…".
QString captureProcessingLabel(CaptureStage stage, int encodePercent, std::optional<double> uploadProgress);

class CaptureMiniBarModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    /// Left edge: the reading pane's in the two-pane layout, else 0.
    Q_PROPERTY(double left READ left NOTIFY changed)
    /// Distance from the window's bottom: 64 while the note player's bar shows, else 0.
    Q_PROPERTY(double bottom READ bottom NOTIFY changed)
    /// The recording bar rather than the processing bar.
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    /// "Recording" or "Paused".
    Q_PROPERTY(QString recordingTitle READ recordingTitle NOTIFY changed)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY changed)
    Q_PROPERTY(QString processingLabel READ processingLabel NOTIFY changed)

public:
    explicit CaptureMiniBarModel(QObject *parent = nullptr);
    ~CaptureMiniBarModel() override;

    /// Follows the capture and the layout of `container`, which must outlive this.
    void start(ProviderContainer &container);

    bool visible() const { return m_visible; }
    double left() const;
    double bottom() const { return m_playerShown ? 64 : 0; }
    bool recording() const { return m_stage == CaptureStage::recording; }
    bool paused() const { return m_paused; }
    QString recordingTitle() const;
    QString elapsedText() const;
    QString processingLabel() const;

    /// Brings the capture back: in the reading pane (two-pane layout) or on "/capture?reopen=1".
    Q_INVOKABLE void reopen();
    /// Pauses a running recording or resumes a paused one.
    Q_INVOKABLE void togglePause();
    /// Stops the recording; the capture goes on processing.
    Q_INVOKABLE void stop();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    ProviderContainer *m_container = nullptr;
    std::vector<Subscription> m_watches;
    bool m_visible = false;
    bool m_expanded = false;
    double m_windowWidth = 0;
    bool m_playerShown = false;
    CaptureStage m_stage = CaptureStage::preparing;
    bool m_paused = false;
    std::chrono::milliseconds m_elapsed{0};
    int m_encodePercent = 0;
    std::optional<double> m_uploadProgress;
};

} // namespace orvane
