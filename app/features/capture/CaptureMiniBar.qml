import QtQuick
import QtQuick.Controls
import Orvane

// The bar of a capture that goes on while its screen is not shown: recording (pause, resume,
// stop) or making the note. A tap brings the capture back. It places itself in the frame's layer:
// over the reading pane in the two-pane layout, above the note player's bar while that shows.
Item {
    id: layer
    objectName: "captureMiniBarLayer"

    CaptureMiniBarModel {
        id: bar
    }

    Item {
        id: body
        objectName: "captureMiniBar"
        visible: bar.visible
        x: bar.left
        width: layer.width - bar.left
        height: 64
        y: layer.height - bar.bottom - height

        SoftShadow {
            anchors.fill: parent
            radius: 0
            blur: 20
            offsetY: -4
            color: Qt.rgba(0, 0, 0, OrvaneTheme.dark ? 0.35 : 0.12)
        }
        Rectangle {
            anchors.fill: parent
            color: OrvaneTheme.colors.surface
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: bar.reopen()
        }

        // Recording.
        Row {
            visible: bar.recording
            anchors.fill: parent
            leftPadding: 16

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 9
                height: 9
                radius: 4.5
                color: bar.paused ? OrvaneTheme.colors.muted : OrvaneTheme.colors.accent
            }
            Item {
                width: 12
                height: 1
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: body.width - 16 - 9 - 12 - pauseButton.width - stopButton.width - 4
                spacing: 2
                Text {
                    objectName: "captureMiniBarTitle"
                    text: bar.recordingTitle
                    font: OrvaneTheme.type.title.fontAt(15)
                    color: OrvaneTheme.colors.ink
                }
                Text {
                    objectName: "captureMiniBarElapsed"
                    text: bar.elapsedText
                    font: OrvaneTheme.type.mono.fontAt(12)
                    color: OrvaneTheme.colors.muted
                }
            }
            AbstractButton {
                id: pauseButton
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                height: 48
                focusPolicy: Qt.StrongFocus
                Accessible.name: bar.paused ? "Resume" : "Pause"
                onClicked: bar.togglePause()
                background: Rectangle {
                    radius: 24
                    color: pauseButton.hovered || pauseButton.down ? OrvaneTheme.hoverColor : "transparent"
                    border.width: pauseButton.visualFocus ? 2 : 0
                    border.color: OrvaneTheme.colors.accent
                }
                contentItem: Item {
                    OrvaneIcon {
                        anchors.centerIn: parent
                        icon: bar.paused ? "play" : "pause"
                        size: 22
                        color: OrvaneTheme.colors.accent
                    }
                }
            }
            AbstractButton {
                id: stopButton
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                height: 48
                focusPolicy: Qt.StrongFocus
                Accessible.name: "Stop recording"
                onClicked: bar.stop()
                background: Rectangle {
                    radius: 24
                    color: stopButton.hovered || stopButton.down ? OrvaneTheme.hoverColor : "transparent"
                    border.width: stopButton.visualFocus ? 2 : 0
                    border.color: OrvaneTheme.colors.accent
                }
                contentItem: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: 16
                        height: 16
                        radius: 4
                        color: OrvaneTheme.colors.accent
                    }
                }
            }
        }

        // Making the note.
        Row {
            visible: !bar.recording
            anchors.fill: parent
            leftPadding: 18

            ProgressRing {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                stroke: 2
            }
            Item {
                width: 14
                height: 1
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: body.width - 18 - 18 - 14 - chevronButton.width - 4
                spacing: 2
                Text {
                    text: "Creating your note\u2026"
                    font: OrvaneTheme.type.title.fontAt(15)
                    color: OrvaneTheme.colors.ink
                }
                Text {
                    objectName: "captureMiniBarStage"
                    text: bar.processingLabel
                    font: OrvaneTheme.type.mono.fontAt(12)
                    color: OrvaneTheme.colors.muted
                }
            }
            AbstractButton {
                id: chevronButton
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                focusPolicy: Qt.StrongFocus
                Accessible.name: "Open capture"
                onClicked: bar.reopen()
                background: Rectangle {
                    radius: 20
                    color: chevronButton.hovered || chevronButton.down ? OrvaneTheme.hoverColor : "transparent"
                    border.width: chevronButton.visualFocus ? 2 : 0
                    border.color: OrvaneTheme.colors.accent
                }
                contentItem: Item {
                    OrvaneIcon {
                        anchors.centerIn: parent
                        icon: "chevron"
                        size: 18
                        color: OrvaneTheme.colors.muted
                    }
                }
            }
        }
    }
}
