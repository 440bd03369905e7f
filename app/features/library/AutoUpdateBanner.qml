import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// The library's update banner (AutoUpdateBannerModel does the work): a soft accent card, inset
// 20 from the sides, 4 above and 6 below, with the message, the action and a close mark; while
// the update installs, an endless bar and the restart line. Idle, it takes no room.
Item {
    id: banner
    objectName: "autoUpdateBanner"

    width: parent ? parent.width : implicitWidth
    visible: vm.shown
    implicitWidth: card.implicitWidth + 40
    implicitHeight: vm.shown ? card.implicitHeight + 10 : 0

    AutoUpdateBannerModel {
        id: vm
    }

    Rectangle {
        id: card
        x: 20
        y: 4
        width: banner.width - 40
        implicitWidth: content.implicitWidth + 28
        implicitHeight: content.implicitHeight + 22
        height: implicitHeight
        radius: 14
        color: OrvaneTheme.colors.accentSoft

        ColumnLayout {
            id: content
            x: 14
            y: 11
            width: card.width - 28
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                Text {
                    objectName: "autoUpdateMessage"
                    Layout.fillWidth: true
                    text: vm.message
                    wrapMode: Text.Wrap
                    font: OrvaneTheme.type.ui.font
                    color: OrvaneTheme.colors.ink
                }
                AbstractButton {
                    id: action
                    objectName: "autoUpdateAction"
                    visible: vm.actionLabel !== ""
                    Layout.leftMargin: 12
                    leftPadding: 4
                    rightPadding: 4
                    topPadding: 2
                    bottomPadding: 2
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    Accessible.name: vm.actionLabel
                    contentItem: Text {
                        text: vm.actionLabel
                        font: OrvaneTheme.type.uiStrong.font
                        color: OrvaneTheme.colors.accent
                    }
                    background: Rectangle {
                        radius: 6
                        color: action.hovered || action.down ? OrvaneTheme.hoverColor : "transparent"
                        border.width: action.visualFocus ? 2 : 0
                        border.color: OrvaneTheme.colors.accent
                    }
                    onClicked: vm.act()
                }
                AbstractButton {
                    id: close
                    objectName: "autoUpdateClose"
                    visible: vm.closable
                    Layout.leftMargin: 12
                    implicitWidth: 16
                    implicitHeight: 16
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    Accessible.name: "Close"
                    contentItem: OrvaneIcon {
                        icon: "close"
                        size: 16
                        color: OrvaneTheme.colors.muted
                    }
                    background: Rectangle {
                        radius: 8
                        color: close.hovered || close.down ? OrvaneTheme.hoverColor : "transparent"
                        border.width: close.visualFocus ? 2 : 0
                        border.color: OrvaneTheme.colors.accent
                    }
                    onClicked: vm.dismiss()
                }
            }
            Rectangle {
                id: track
                objectName: "autoUpdateProgress"
                visible: vm.installing
                Layout.fillWidth: true
                Layout.topMargin: 8
                implicitHeight: 3
                radius: 2
                color: OrvaneTheme.colors.hairline
                clip: true

                Rectangle {
                    id: runner
                    width: track.width * 0.3
                    height: track.height
                    radius: 2
                    color: OrvaneTheme.colors.accent

                    NumberAnimation on x {
                        running: vm.installing
                        loops: Animation.Infinite
                        from: -runner.width
                        to: track.width
                        duration: 1400
                    }
                }
            }
            Text {
                visible: vm.installing
                Layout.fillWidth: true
                Layout.topMargin: 6
                text: "Orvane will restart automatically."
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.mono.font
                color: OrvaneTheme.colors.muted
            }
        }
    }
}
