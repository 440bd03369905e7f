import QtQuick
import Orvane

// A cloud transcription without a segment stream: the phase over a bar that runs against the
// service's estimate (or sweeps without one) and the time left under it.
Item {
    id: view

    property bool preparing: false
    property real prepEstimateMs: 0
    property real transcribeEstimateMs: 0

    implicitHeight: column.implicitHeight

    TranscribeEstimateModel {
        id: estimate
        preparing: view.preparing
        prepEstimateMs: view.prepEstimateMs
        transcribeEstimateMs: view.transcribeEstimateMs
    }

    opacity: 0
    NumberAnimation on opacity {
        to: 1
        duration: 400
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(0, parent.width - 96)

        Text {
            objectName: "estimateHeading"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: estimate.heading
            font: OrvaneTheme.type.ui.fontAt(17)
            color: OrvaneTheme.colors.ink
        }
        Item { width: 1; height: 18 }
        EstimateProgressBar {
            objectName: "estimateBar"
            visible: !estimate.indeterminate
            anchors.horizontalCenter: parent.horizontalCenter
            fraction: estimate.fraction
        }
        IndeterminateBar {
            objectName: "sweepBar"
            visible: estimate.indeterminate
            anchors.horizontalCenter: parent.horizontalCenter
            sweepStart: estimate.sweepStart
        }
        Item { width: 1; height: 12 }
        Text {
            objectName: "estimateCaption"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: estimate.caption
            font: OrvaneTheme.type.ui.fontAt(13)
            color: OrvaneTheme.colors.muted
        }
    }
}
