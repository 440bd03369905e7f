import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Orvane

// One model of the language-model picker: its name (with a "Recommended" badge), its
// description, and at the end what can be done with it now: the download's progress with a stop
// icon, "Queued" with an icon that drops the request, a download icon, or the in-use dot and a
// trash icon. A disabled row is dimmed and ignores taps on itself; its end icons still work.
AbstractButton {
    id: row
    objectName: "modelRow_" + modelName

    required property string modelName
    required property string label
    required property string subtitle
    required property bool recommended
    required property bool selected
    required property bool disabled
    /// "downloading", "queued", "download" or "installed".
    required property string trailing
    required property real progress
    required property string percent

    /// The row itself was tapped (never while disabled).
    signal tapped()
    signal removeClicked()
    signal stopClicked()
    signal unqueueClicked()

    component IconButton: AbstractButton {
        id: iconButton
        property string iconName
        property color tint: OrvaneTheme.colors.muted
        implicitWidth: 32
        implicitHeight: 32
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        background: Rectangle {
            radius: 16
            color: iconButton.hovered || iconButton.down ? OrvaneTheme.hoverColor : "transparent"
            border.width: iconButton.visualFocus ? 2 : 0
            border.color: OrvaneTheme.colors.accent
        }
        contentItem: Item {
            OrvaneIcon {
                anchors.centerIn: parent
                icon: iconButton.iconName
                size: 20
                color: iconButton.tint
            }
        }
    }

    implicitHeight: Math.max(texts.implicitHeight, ends.implicitHeight) + 28
    leftPadding: 24
    rightPadding: 16
    opacity: disabled ? 0.5 : 1
    focusPolicy: Qt.StrongFocus
    hoverEnabled: !disabled
    Accessible.name: label
    Accessible.description: subtitle
    onClicked: {
        if (!row.disabled)
            row.tapped()
    }

    background: SettingsRowBackground {
        down: row.down && !row.disabled
        hovered: row.hovered
        visualFocus: row.visualFocus
    }

    contentItem: Item {
        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: ends.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Row {
                width: parent.width
                spacing: 8

                Text {
                    objectName: "modelRowTitle"
                    width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 8 : 0))
                    text: row.label
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: OrvaneTheme.type.title.fontAt(17)
                    color: OrvaneTheme.colors.ink
                }
                Rectangle {
                    id: badge
                    objectName: "recommendedBadge"
                    visible: row.recommended
                    anchors.verticalCenter: parent.verticalCenter
                    width: badgeText.implicitWidth + 14
                    height: badgeText.implicitHeight + 4
                    radius: height / 2
                    color: OrvaneTheme.colors.accentSoft

                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: "Recommended"
                        font.family: OrvaneTheme.type.uiStrong.font.family
                        font.pixelSize: 11
                        font.bold: true
                        color: OrvaneTheme.colors.accent
                    }
                }
            }
            Text {
                objectName: "modelRowSubtitle"
                width: parent.width
                text: row.subtitle
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.ui.fontAt(12.5)
                color: OrvaneTheme.colors.muted
            }
        }

        Row {
            id: ends
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            // Downloading: the percentage, the ring and the stop icon.
            Text {
                objectName: "modelRowPercent"
                visible: row.trailing === "downloading"
                anchors.verticalCenter: parent.verticalCenter
                text: row.percent
                font: OrvaneTheme.type.mono.font
                color: OrvaneTheme.colors.muted
            }
            Item {
                visible: row.trailing === "downloading"
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18

                // Moving while nothing has arrived yet, then filled to the progress.
                ProgressRing {
                    anchors.fill: parent
                    visible: row.progress <= 0
                }
                Shape {
                    anchors.fill: parent
                    visible: row.progress > 0
                    ShapePath {
                        strokeColor: OrvaneTheme.colors.hairline
                        strokeWidth: 2
                        fillColor: "transparent"
                        PathAngleArc {
                            centerX: 9
                            centerY: 9
                            radiusX: 8
                            radiusY: 8
                            startAngle: 0
                            sweepAngle: 360
                        }
                    }
                    ShapePath {
                        strokeColor: OrvaneTheme.colors.accent
                        strokeWidth: 2
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        PathAngleArc {
                            centerX: 9
                            centerY: 9
                            radiusX: 8
                            radiusY: 8
                            startAngle: -90
                            sweepAngle: 360 * Math.min(1, row.progress)
                        }
                    }
                }
            }
            IconButton {
                objectName: "modelRowStop"
                visible: row.trailing === "downloading"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                Accessible.name: "Stop download"
                onClicked: row.stopClicked()
            }

            // Queued: the word and the icon that drops the request.
            Text {
                objectName: "modelRowQueued"
                visible: row.trailing === "queued"
                anchors.verticalCenter: parent.verticalCenter
                text: "Queued"
                font: OrvaneTheme.type.mono.font
                color: OrvaneTheme.colors.muted
            }
            IconButton {
                objectName: "modelRowUnqueue"
                visible: row.trailing === "queued"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                Accessible.name: "Remove from queue"
                onClicked: row.unqueueClicked()
            }

            // Not installed: the download icon does what a tap on the row does.
            IconButton {
                objectName: "modelRowDownload"
                visible: row.trailing === "download"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "download"
                tint: OrvaneTheme.colors.accent
                Accessible.name: "Download"
                onClicked: row.tapped()
            }

            // Installed: the in-use dot, then the trash icon.
            SettingsPip {
                objectName: "modelRowInUse"
                visible: row.trailing === "installed" && row.selected
                anchors.verticalCenter: parent.verticalCenter
            }
            Item {
                visible: row.trailing === "installed" && row.selected
                width: 4
                height: 1
            }
            IconButton {
                objectName: "modelRowRemove"
                visible: row.trailing === "installed"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "trash"
                Accessible.name: "Remove"
                onClicked: row.removeClicked()
            }
        }
    }
}
