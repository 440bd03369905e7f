import QtQuick
import QtQuick.Controls
import Orvane

// The capture screen's controls: while recording the style switch, pause or resume, stop and
// "Save for later"; while processing "Save for later" (when it applies) and the discard pill.
Column {
    id: controls

    required property CaptureStageViewModel stage
    required property CaptureScreenController screen

    spacing: 20

    // --- Recording
    OrvaneSegmented {
        objectName: "styleSwitch"
        visible: controls.stage.controls === CaptureStageViewModel.RecordingControls
        anchors.horizontalCenter: parent.horizontalCenter
        labels: ["Outline", "Prose"]
        icons: ["bulletList", "paragraph"]
        selected: controls.stage.styleIndex
        onChanged: (index) => controls.screen.chooseStyle(index)
    }

    Row {
        visible: controls.stage.controls === CaptureStageViewModel.RecordingControls
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 28

        RoundButton {
            objectName: "pauseButton"
            anchors.verticalCenter: parent.verticalCenter
            diameter: 52
            Accessible.name: controls.stage.paused ? "Resume" : "Pause"
            onClicked: controls.screen.togglePause()
            OrvaneIcon {
                anchors.centerIn: parent
                icon: controls.stage.paused ? "play" : "pause"
                size: 20
                color: OrvaneTheme.colors.ink
            }
        }
        RoundButton {
            objectName: "stopButton"
            anchors.verticalCenter: parent.verticalCenter
            diameter: 60
            Accessible.name: "Stop recording"
            onClicked: controls.screen.stopRecording()
            Rectangle {
                anchors.centerIn: parent
                width: 18
                height: 18
                radius: 5
                color: OrvaneTheme.colors.accent
            }
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 18
        visible: controls.stage.controls !== CaptureStageViewModel.NoControls

        LinkButton {
            objectName: "saveLater"
            anchors.verticalCenter: parent.verticalCenter
            visible: controls.stage.controls === CaptureStageViewModel.RecordingControls
                     || controls.stage.saveLaterInProcessing
            onClicked: controls.screen.saveForLater()
        }

        Rectangle {
            objectName: "discardPill"
            visible: controls.stage.controls === CaptureStageViewModel.ProcessingControls
            anchors.verticalCenter: parent.verticalCenter
            height: 36
            width: pillRow.implicitWidth + 28
            radius: height / 2
            color: pillTap.pressed ? OrvaneTheme.colors.surface : "transparent"
            border.width: 1.5
            border.color: OrvaneTheme.colors.hairline

            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 6
                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "close"
                    size: 14
                    color: OrvaneTheme.colors.muted
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: controls.stage.discardLabel
                    color: OrvaneTheme.colors.muted
                    font: OrvaneTheme.type.ui.fontAt(14)
                }
            }
            MouseArea {
                id: pillTap
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: controls.screen.discardCapture()
            }
        }
    }

    // A circle on the surface with the hairline border.
    component RoundButton: Rectangle {
        id: round
        property real diameter: 52
        signal clicked()
        width: diameter
        height: diameter
        radius: diameter / 2
        Accessible.role: Accessible.Button
        Accessible.onPressAction: round.clicked()
        color: tap.pressed ? OrvaneTheme.colors.background : OrvaneTheme.colors.surface
        border.width: 1.5
        border.color: OrvaneTheme.colors.hairline
        MouseArea {
            id: tap
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: round.clicked()
        }
    }

    // "Save for later": the history icon and the text, in the muted colour.
    component LinkButton: Item {
        id: link
        signal clicked()
        implicitWidth: linkRow.implicitWidth
        implicitHeight: Math.max(linkRow.implicitHeight, 32)
        Accessible.role: Accessible.Button
        Accessible.name: "Save for later"
        Accessible.onPressAction: link.clicked()
        Row {
            id: linkRow
            anchors.centerIn: parent
            spacing: 6
            OrvaneIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: "history"
                size: 15
                color: OrvaneTheme.colors.muted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Save for later"
                color: OrvaneTheme.colors.muted
                font: OrvaneTheme.type.ui.fontAt(14)
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: link.clicked()
        }
    }
}
