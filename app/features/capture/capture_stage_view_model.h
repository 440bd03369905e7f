#pragma once

// The capture screen's stage views, for QML: what captureStageView chose, and the capture values
// the centre views draw. The capture screen's controller feeds it every published state; the
// views only bind it.
//
//   Text { text: stage.header; visible: !stage.errorView }
//   LiveTranscriptView { visible: stage.centre === CaptureStageViewModel.LiveTranscript; text: stage.liveTranscript }

#include "features/capture/capture_levels_ref.h"
#include "features/capture/capture_stage_view.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class CaptureStageViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the capture screen's controller")

    /// The error view replaces the stage column.
    Q_PROPERTY(bool errorView READ errorView NOTIFY changed)
    /// The upper-case header label.
    Q_PROPERTY(QString header READ header NOTIFY changed)
    /// The recording header: dot, elapsed time and microphone chip.
    Q_PROPERTY(bool recordingHeader READ recordingHeader NOTIFY changed)
    Q_PROPERTY(bool dotPulsing READ dotPulsing NOTIFY changed)
    Q_PROPERTY(QString elapsed READ elapsed NOTIFY changed)
    Q_PROPERTY(bool micChip READ micChip NOTIFY changed)
    Q_PROPERTY(QString micChipText READ micChipText NOTIFY changed)
    Q_PROPERTY(bool micSilent READ micSilent NOTIFY changed)
    /// The top bar's trash button (recording only).
    Q_PROPERTY(bool discardRecordingButton READ discardRecordingButton NOTIFY changed)
    Q_PROPERTY(bool orbActive READ orbActive NOTIFY changed)
    /// Which centre view shows (Centre).
    Q_PROPERTY(int centre READ centre NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(bool latestPillAllowed READ latestPillAllowed NOTIFY changed)
    /// Which notice card shows (Notice), and its text.
    Q_PROPERTY(int notice READ notice NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    /// Which controls show (Controls).
    Q_PROPERTY(int controls READ controls NOTIFY changed)
    Q_PROPERTY(bool saveLaterInProcessing READ saveLaterInProcessing NOTIFY changed)
    Q_PROPERTY(QString discardLabel READ discardLabel NOTIFY changed)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)

    /// The capture's values that the centre views and the controls draw.
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    /// The segment of the style switch: 0 outline, 1 prose.
    Q_PROPERTY(int styleIndex READ styleIndex NOTIFY changed)
    Q_PROPERTY(QString liveTranscript READ liveTranscript NOTIFY changed)
    Q_PROPERTY(QString shapedDraft READ shapedDraft NOTIFY changed)
    Q_PROPERTY(double uploadedBytes READ uploadedBytes NOTIFY changed)
    Q_PROPERTY(double uploadTotalBytes READ uploadTotalBytes NOTIFY changed)
    Q_PROPERTY(double encodeProgress READ encodeProgress NOTIFY changed)
    Q_PROPERTY(bool savingForLater READ savingForLater NOTIFY changed)
    Q_PROPERTY(double elapsedMs READ elapsedMs NOTIFY changed)
    Q_PROPERTY(bool cloudPreparing READ cloudPreparing NOTIFY changed)
    Q_PROPERTY(double prepEstimateMs READ prepEstimateMs NOTIFY changed)
    Q_PROPERTY(double transcribeEstimateMs READ transcribeEstimateMs NOTIFY changed)
    Q_PROPERTY(QStringList cloudTranscriptChunks READ cloudTranscriptChunks NOTIFY changed)
    Q_PROPERTY(double transcribeChunkIndex READ transcribeChunkIndex NOTIFY changed)
    Q_PROPERTY(double transcribeChunkTotal READ transcribeChunkTotal NOTIFY changed)
    /// The input levels behind the orb.
    Q_PROPERTY(orvane::CaptureLevelsRef levels READ levels NOTIFY changed)

public:
    enum Centre { None, Upload, Encode, ShapedDraft, TranscribeStream, TranscribeEstimate, Status, LiveTranscript };
    Q_ENUM(Centre)
    enum Notice { NoNotice, MicrophoneNotice, ExtractionNotice, CloudImportNotice };
    Q_ENUM(Notice)
    enum Controls { NoControls, RecordingControls, ProcessingControls };
    Q_ENUM(Controls)

    explicit CaptureStageViewModel(QObject *parent = nullptr);

    /// Shows `inputs` with the orb following `levels`; nothing is signalled when nothing changed.
    void update(const CaptureStageInputs &inputs, CaptureLevelsRef levels);

    const CaptureStageView &view() const { return m_view; }

    bool errorView() const { return m_view.errorView; }
    QString header() const { return m_view.header; }
    bool recordingHeader() const { return m_view.recordingHeader; }
    bool dotPulsing() const { return m_view.dotPulsing; }
    QString elapsed() const { return m_view.elapsed; }
    bool micChip() const { return m_view.micChip; }
    QString micChipText() const { return m_view.micChipText; }
    bool micSilent() const { return m_view.micSilent; }
    bool discardRecordingButton() const { return m_view.discardRecordingButton; }
    bool orbActive() const { return m_view.orbActive; }
    int centre() const { return int(m_view.centre); }
    QString statusLine() const { return m_view.statusLine; }
    bool latestPillAllowed() const { return m_view.latestPillAllowed; }
    int notice() const { return int(m_view.notice); }
    QString noticeText() const { return m_view.noticeText; }
    int controls() const { return int(m_view.controls); }
    bool saveLaterInProcessing() const { return m_view.saveLaterInProcessing; }
    QString discardLabel() const { return m_view.discardLabel; }
    QString errorTitle() const { return m_view.errorTitle; }
    QString errorMessage() const { return m_view.errorMessage; }

    bool paused() const { return m_state.paused; }
    int styleIndex() const { return m_state.style == NoteStyle::prose ? 1 : 0; }
    QString liveTranscript() const { return m_state.liveTranscript; }
    QString shapedDraft() const { return m_state.shapedDraft; }
    double uploadedBytes() const { return double(m_state.uploadedBytes); }
    double uploadTotalBytes() const { return double(m_state.uploadTotalBytes); }
    double encodeProgress() const { return m_state.encodeProgress; }
    bool savingForLater() const { return m_state.savingForLater; }
    double elapsedMs() const { return double(m_state.elapsed.count()); }
    bool cloudPreparing() const { return m_state.cloudPreparing; }
    double prepEstimateMs() const { return double(m_state.prepEstimateMs); }
    double transcribeEstimateMs() const { return double(m_state.transcribeEstimateMs); }
    QStringList cloudTranscriptChunks() const { return m_state.cloudTranscriptChunks; }
    double transcribeChunkIndex() const { return double(m_state.transcribeChunkIndex); }
    double transcribeChunkTotal() const { return double(m_state.transcribeChunkTotal); }
    CaptureLevelsRef levels() const { return m_levels; }

Q_SIGNALS:
    void changed();

private:
    CaptureState m_state;
    CaptureStageView m_view;
    CaptureLevelsRef m_levels;
    bool m_shown = false;
};

} // namespace orvane
