import QtQuick
import Orvane

// A titled progress view: the heading, a bar and a muted sub-line, centred with 48 px margins.
// It fades in when it comes into view.
Item {
    id: view

    property string heading
    property real fraction: 0
    property string subline

    implicitHeight: column.implicitHeight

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
        spacing: 0

        Text {
            objectName: "progressHeading"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.heading
            font: OrvaneTheme.type.ui.fontAt(17)
            color: OrvaneTheme.colors.ink
        }
        Item { width: 1; height: 18 }
        UploadBar {
            objectName: "progressBar"
            anchors.horizontalCenter: parent.horizontalCenter
            fraction: view.fraction
        }
        Item { width: 1; height: 12 }
        Text {
            objectName: "progressSubline"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: view.subline
            font: OrvaneTheme.type.ui.fontAt(13)
            color: OrvaneTheme.colors.muted
        }
    }
}
