import QtQuick
import Orvane

// The middle of the capture screen: the one view the stage view model chose, or a status line
// that fades and slides in whenever its text changes.
Item {
    id: centre

    required property CaptureStageViewModel stage
    required property TranscriptViewState viewState

    readonly property int kind: stage.centre

    Loader {
        anchors.fill: parent
        active: centre.kind === CaptureStageViewModel.LiveTranscript
        sourceComponent: LiveTranscriptView {
            objectName: "liveView"
            text: centre.stage.liveTranscript
            viewState: centre.viewState
            latestAllowed: centre.stage.latestPillAllowed
        }
    }
    Loader {
        anchors.fill: parent
        active: centre.kind === CaptureStageViewModel.ShapedDraft
        sourceComponent: ShapedDraftView {
            text: centre.stage.shapedDraft
            viewState: centre.viewState
        }
    }
    Loader {
        anchors.fill: parent
        active: centre.kind === CaptureStageViewModel.TranscribeStream
        sourceComponent: SegmentStreamView {
            chunks: centre.stage.cloudTranscriptChunks
            chunkIndex: centre.stage.transcribeChunkIndex
            chunkTotal: centre.stage.transcribeChunkTotal
            viewState: centre.viewState
        }
    }
    Loader {
        anchors.fill: parent
        active: centre.kind === CaptureStageViewModel.TranscribeEstimate
        sourceComponent: TranscribeEstimateView {
            preparing: centre.stage.cloudPreparing
            prepEstimateMs: centre.stage.prepEstimateMs
            transcribeEstimateMs: centre.stage.transcribeEstimateMs
        }
    }
    Loader {
        anchors.fill: parent
        active: centre.kind === CaptureStageViewModel.Upload
        sourceComponent: UploadProgressView {
            uploadedBytes: centre.stage.uploadedBytes
            uploadTotalBytes: centre.stage.uploadTotalBytes
        }
    }
    Loader {
        anchors.fill: parent
        active: centre.kind === CaptureStageViewModel.Encode
        sourceComponent: EncodeProgressView {
            encodeProgress: centre.stage.encodeProgress
            savingForLater: centre.stage.savingForLater
            elapsedMs: centre.stage.elapsedMs
        }
    }

    Text {
        id: status
        objectName: "statusLine"
        visible: centre.kind === CaptureStageViewModel.Status
        anchors.centerIn: parent
        width: Math.max(0, parent.width - 80)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: centre.stage.statusLine
        color: OrvaneTheme.colors.muted
        font: OrvaneTheme.type.ui.fontAt(17)

        property real lift: 0
        transform: Translate { y: status.lift }
        onTextChanged: if (visible) enter.restart()

        ParallelAnimation {
            id: enter
            NumberAnimation {
                target: status; property: "opacity"; from: 0; to: 1; duration: 400
                easing.type: Easing.OutQuad
            }
            NumberAnimation {
                target: status; property: "lift"; from: 6; to: 0; duration: 500
                easing.type: Easing.Bezier; easing.bezierCurve: [0.2, 0.7, 0.2, 1.0, 1, 1]
            }
        }
    }
}
