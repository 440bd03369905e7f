import QtQuick
import QtQuick.Controls
import Orvane

// The note player docked at the bottom edge over every screen while a note's recording is
// loaded: the compact mini bar, or the full controls when expanded.
Item {
    id: overlay
    objectName: "audioPlayerOverlay"

    PlayerBarsModel {
        id: player
    }

    // The dock's surface: in the dark theme a touch of ink over the surface colour.
    readonly property color dockColor: OrvaneTheme.dark
        ? Qt.tint(OrvaneTheme.colors.surface, Qt.rgba(OrvaneTheme.colors.ink.r, OrvaneTheme.colors.ink.g,
                                                      OrvaneTheme.colors.ink.b, 0.05))
        : OrvaneTheme.colors.surface

    component DockSurface: Item {
        SoftShadow {
            anchors.fill: parent
            radius: 0
            blur: 20
            offsetY: -6
            color: Qt.rgba(0, 0, 0, OrvaneTheme.dark ? 0.35 : 0.10)
        }
        Rectangle {
            anchors.fill: parent
            color: overlay.dockColor
        }
        Rectangle {
            width: parent.width
            height: 1
            color: OrvaneTheme.colors.hairline
        }
    }

    component IconButton: AbstractButton {
        id: iconButton
        property string iconName
        property real iconSize: 18
        property color iconColor: OrvaneTheme.colors.muted
        implicitWidth: iconSize + 22
        implicitHeight: iconSize + 22
        focusPolicy: Qt.StrongFocus
        background: Rectangle {
            radius: width / 2
            color: iconButton.hovered || iconButton.down ? OrvaneTheme.hoverColor : "transparent"
            border.width: iconButton.visualFocus ? 2 : 0
            border.color: OrvaneTheme.colors.accent
        }
        contentItem: Item {
            OrvaneIcon {
                anchors.centerIn: parent
                icon: iconButton.iconName
                size: iconButton.iconSize
                color: iconButton.iconColor
            }
        }
    }

    component SkipButton: AbstractButton {
        id: skip
        property string label
        property real textSize: 14
        focusPolicy: Qt.StrongFocus
        leftPadding: 8
        rightPadding: 8
        topPadding: 6
        bottomPadding: 6
        Accessible.name: label
        background: Rectangle {
            radius: 8
            color: skip.hovered || skip.down ? OrvaneTheme.hoverColor : "transparent"
            border.width: skip.visualFocus ? 2 : 0
            border.color: OrvaneTheme.colors.accent
        }
        contentItem: Text {
            text: skip.label
            font: OrvaneTheme.type.mono.fontAt(skip.textSize)
            color: OrvaneTheme.colors.ink
        }
    }

    // The mini bar.
    DockSurface {
        id: miniBar
        objectName: "playerMiniBar"
        visible: player.shown && !player.expanded
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 2 + 64

        Rectangle {
            width: parent.width
            height: 2
            color: OrvaneTheme.colors.hairline
            Rectangle {
                width: parent.width * player.progress
                height: parent.height
                color: OrvaneTheme.colors.accent
            }
        }
        Row {
            y: 2
            x: 8
            width: parent.width - 16
            height: 64

            IconButton {
                objectName: "playerMiniPlay"
                anchors.verticalCenter: parent.verticalCenter
                iconName: player.playing ? "pause" : "play"
                iconSize: 24
                iconColor: OrvaneTheme.colors.accent
                Accessible.name: player.playing ? "Pause" : "Play"
                onClicked: player.togglePlay()
            }
            SkipButton {
                anchors.verticalCenter: parent.verticalCenter
                label: "\u221230"
                textSize: 13
                onClicked: player.skip(-30)
            }
            MouseArea {
                objectName: "playerMiniTitle"
                width: parent.width - x - chevron.width - closeMini.width
                height: parent.height
                cursorShape: Qt.PointingHandCursor
                onClicked: player.setExpanded(true)

                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    width: parent.width - 16
                    spacing: 2
                    Text {
                        width: parent.width
                        text: player.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: OrvaneTheme.type.ui.fontAt(15)
                        color: OrvaneTheme.colors.ink
                    }
                    Text {
                        objectName: "playerMiniTimes"
                        text: player.timesText
                        font: OrvaneTheme.type.mono.fontAt(12)
                        color: OrvaneTheme.colors.muted
                    }
                }
            }
            IconButton {
                id: chevron
                anchors.verticalCenter: parent.verticalCenter
                iconName: "chevronUp"
                Accessible.name: "Expand player"
                onClicked: player.setExpanded(true)
            }
            IconButton {
                id: closeMini
                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                Accessible.name: "Close player"
                onClicked: player.close()
            }
        }
    }

    // The full controls.
    DockSurface {
        id: full
        objectName: "playerFullControls"
        visible: player.shown && player.expanded
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: fullColumn.implicitHeight + 16 + 20

        Column {
            id: fullColumn
            x: 20
            y: 16
            width: parent.width - 40
            spacing: 6

            Row {
                width: parent.width
                height: 40
                spacing: 4

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - speed.width - collapse.width - closeFull.width - 12
                    text: player.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: OrvaneTheme.type.uiStrong.fontAt(16)
                    color: OrvaneTheme.colors.ink
                }
                AbstractButton {
                    id: speed
                    objectName: "playerSpeedButton"
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.StrongFocus
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 4
                    bottomPadding: 4
                    Accessible.name: "Playback speed " + player.speedLabel
                    onClicked: player.cycleSpeed()
                    background: Rectangle {
                        radius: height / 2
                        color: player.speedHighlighted ? OrvaneTheme.colors.accentSoft
                             : speed.hovered ? OrvaneTheme.hoverColor : "transparent"
                        border.width: speed.visualFocus ? 2 : 0
                        border.color: OrvaneTheme.colors.accent
                    }
                    contentItem: Text {
                        text: player.speedLabel
                        font: OrvaneTheme.type.mono.fontAt(13)
                        color: player.speedHighlighted ? OrvaneTheme.colors.accent : OrvaneTheme.colors.muted
                    }
                }
                IconButton {
                    id: collapse
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "chevronDown"
                    Accessible.name: "Collapse player"
                    onClicked: player.setExpanded(false)
                }
                IconButton {
                    id: closeFull
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "close"
                    Accessible.name: "Close player"
                    onClicked: player.close()
                }
            }

            Slider {
                id: slider
                objectName: "playerSlider"
                width: parent.width
                from: 0
                to: player.sliderMax
                value: player.sliderValue
                live: true
                onMoved: player.dragTo(value)
                onPressedChanged: pressed ? player.beginDrag(value) : player.endDrag()

                background: Item {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - 1.5
                    width: slider.availableWidth
                    height: 3
                    Rectangle {
                        anchors.fill: parent
                        radius: 1.5
                        color: OrvaneTheme.colors.hairline
                    }
                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 1.5
                        color: OrvaneTheme.colors.accent
                    }
                }
                handle: Item {
                    x: slider.leftPadding + slider.visualPosition * slider.availableWidth - 7
                    y: slider.topPadding + slider.availableHeight / 2 - 7
                    width: 14
                    height: 14
                    Rectangle {
                        anchors.centerIn: parent
                        width: 36
                        height: 36
                        radius: 18
                        visible: slider.pressed
                        color: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                       OrvaneTheme.colors.accent.b, 0.15)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 7
                        color: OrvaneTheme.colors.accent
                    }
                }
            }

            Item {
                width: parent.width
                height: leftTime.implicitHeight
                Text {
                    id: leftTime
                    objectName: "playerSliderTime"
                    text: player.sliderTimeText
                    font: OrvaneTheme.type.mono.fontAt(12)
                    color: OrvaneTheme.colors.muted
                }
                Text {
                    anchors.right: parent.right
                    text: player.durationText
                    font: OrvaneTheme.type.mono.fontAt(12)
                    color: OrvaneTheme.colors.muted
                }
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 14

                SkipButton {
                    anchors.verticalCenter: parent.verticalCenter
                    label: "\u22121m"
                    onClicked: player.skip(-60)
                }
                SkipButton {
                    anchors.verticalCenter: parent.verticalCenter
                    label: "\u221230s"
                    onClicked: player.skip(-30)
                }
                AbstractButton {
                    id: bigPlay
                    objectName: "playerFullPlay"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 58
                    height: 58
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: player.playing ? "Pause" : "Play"
                    onClicked: player.togglePlay()
                    background: Item {
                        SoftShadow {
                            anchors.fill: parent
                            radius: 29
                            blur: 12
                            color: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                           OrvaneTheme.colors.accent.b, 0.30)
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 29
                            color: OrvaneTheme.colors.accent
                            border.width: bigPlay.visualFocus ? 2 : 0
                            border.color: OrvaneTheme.colors.ink
                        }
                    }
                    contentItem: Item {
                        OrvaneIcon {
                            anchors.centerIn: parent
                            icon: player.playing ? "pause" : "play"
                            size: 26
                            color: OrvaneTheme.colors.surface
                        }
                    }
                }
                SkipButton {
                    anchors.verticalCenter: parent.verticalCenter
                    label: "+30s"
                    onClicked: player.skip(30)
                }
                SkipButton {
                    anchors.verticalCenter: parent.verticalCenter
                    label: "+1m"
                    onClicked: player.skip(60)
                }
            }
        }
    }
}
