import QtQuick
import QtQuick.Controls
import Orvane

// The note's recording under its title and date: play it, or restore it from the account's
// backup, with a badge when the backup leaves it out.
Column {
    id: section
    objectName: "audioSection"

    required property ReadingPaneModel pane

    visible: audio.shown
    topPadding: audio.shown ? 14 : 0
    spacing: 6

    AudioSectionModel {
        id: audio
        pane: section.pane
    }

    Row {
        spacing: 4

        AbstractButton {
            id: pill
            objectName: "audioSectionPill"
            focusPolicy: Qt.StrongFocus
            leftPadding: 14
            rightPadding: 14
            topPadding: 10
            bottomPadding: 10
            Accessible.name: audio.label
            onClicked: audio.activate()

            background: Rectangle {
                radius: 14
                color: OrvaneTheme.colors.accentSoft
                border.width: pill.visualFocus ? 2 : 0
                border.color: OrvaneTheme.colors.accent
            }
            contentItem: Row {
                spacing: 10

                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    OrvaneIcon {
                        anchors.centerIn: parent
                        visible: !audio.downloading
                        icon: audio.icon
                        size: 18
                        color: OrvaneTheme.colors.accent
                    }
                    ProgressRing {
                        anchors.centerIn: parent
                        visible: audio.downloading
                        width: 16
                        height: 16
                        stroke: 2
                    }
                }
                Text {
                    objectName: "audioSectionLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: audio.label
                    font: OrvaneTheme.type.uiStrong.fontAt(14)
                    color: OrvaneTheme.colors.accent
                }
                Text {
                    objectName: "audioSectionTrailing"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: audio.trailing.length > 0
                    leftPadding: -2
                    text: audio.trailing
                    font: OrvaneTheme.type.mono.fontAt(12)
                    color: OrvaneTheme.colors.accent
                    opacity: 0.8
                }
            }
        }
        AbstractButton {
            id: badge
            objectName: "audioSectionSkipBadge"
            anchors.verticalCenter: pill.verticalCenter
            visible: audio.skipBadge
            width: 18 + 20
            height: 18 + 20
            focusPolicy: Qt.StrongFocus
            Accessible.name: "Why this recording isn\u2019t backed up"
            onClicked: audio.explainSkip()
            background: Rectangle {
                radius: width / 2
                color: badge.hovered || badge.down ? OrvaneTheme.hoverColor : "transparent"
                border.width: badge.visualFocus ? 2 : 0
                border.color: OrvaneTheme.colors.accent
            }
            contentItem: Item {
                OrvaneIcon {
                    anchors.centerIn: parent
                    icon: "cloudOff"
                    size: 18
                    color: OrvaneTheme.colors.muted
                }
            }
        }
    }
    Text {
        objectName: "audioSectionFailure"
        visible: audio.downloadFailed
        text: "Couldn\u2019t download the recording. Click to retry."
        font: OrvaneTheme.type.mono.font
        color: OrvaneTheme.colors.muted
    }
}
