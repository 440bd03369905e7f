import QtQuick
import Orvane

// The capture screen's stage header: the stage's label, and while recording the dot, the
// elapsed time and the microphone chip.
Column {
    id: header

    required property CaptureStageViewModel stage

    spacing: 8

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        Rectangle {
            id: dot
            objectName: "recordingDot"
            visible: header.stage.recordingHeader
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: header.stage.dotPulsing ? OrvaneTheme.colors.accent : OrvaneTheme.colors.muted
            opacity: 1
            scale: 1

            // Breathes while recording; still while paused.
            SequentialAnimation {
                running: header.stage.dotPulsing
                loops: Animation.Infinite
                onRunningChanged: if (!running) { dot.opacity = 1; dot.scale = 1 }
                ParallelAnimation {
                    NumberAnimation {
                        target: dot; property: "opacity"; from: 0.45; to: 1; duration: 1500
                        easing.type: Easing.InOutQuad
                    }
                    NumberAnimation {
                        target: dot; property: "scale"; from: 0.85; to: 1; duration: 1500
                        easing.type: Easing.InOutQuad
                    }
                }
                ParallelAnimation {
                    NumberAnimation {
                        target: dot; property: "opacity"; from: 1; to: 0.45; duration: 1500
                        easing.type: Easing.InOutQuad
                    }
                    NumberAnimation {
                        target: dot; property: "scale"; from: 1; to: 0.85; duration: 1500
                        easing.type: Easing.InOutQuad
                    }
                }
            }
        }

        Text {
            objectName: "stageHeader"
            text: header.stage.header
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: OrvaneTheme.colors.muted
            font.family: OrvaneTheme.type.eyebrow.family
            font.pointSize: OrvaneTheme.type.eyebrow.fontAt(11).pointSize
            font.weight: OrvaneTheme.type.eyebrow.weight
            font.letterSpacing: 2.2
        }
    }

    Text {
        objectName: "elapsed"
        visible: header.stage.recordingHeader
        anchors.horizontalCenter: parent.horizontalCenter
        text: header.stage.elapsed
        color: OrvaneTheme.colors.ink
        font.family: OrvaneTheme.type.mono.family
        font.pointSize: OrvaneTheme.type.mono.fontAt(13).pointSize
    }

    Rectangle {
        objectName: "micChip"
        visible: header.stage.micChip
        anchors.horizontalCenter: parent.horizontalCenter
        height: 28
        width: chipRow.implicitWidth + 24
        radius: height / 2
        readonly property bool silent: header.stage.micSilent
        readonly property color accent: OrvaneTheme.colors.accent
        color: silent ? Qt.rgba(accent.r, accent.g, accent.b, 0.1) : OrvaneTheme.colors.surface
        border.width: 1
        border.color: silent ? Qt.rgba(accent.r, accent.g, accent.b, 0.4) : OrvaneTheme.colors.hairline

        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            OrvaneIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: "mic"
                size: 14
                color: parent.parent.silent ? OrvaneTheme.colors.accent : OrvaneTheme.colors.muted
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: header.stage.micChipText
                color: parent.parent.silent ? OrvaneTheme.colors.accent : OrvaneTheme.colors.muted
                font: OrvaneTheme.type.ui.fontAt(13)
            }
        }
    }
}
