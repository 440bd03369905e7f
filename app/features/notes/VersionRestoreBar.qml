import QtQuick
import QtQuick.Controls
import Orvane

// The version panel's footer: a full-width "Restore this version" button, which asks first.
Rectangle {
    id: bar

    /// The version history (VersionHistoryModel) that asks and restores.
    property var history
    property var flyout

    implicitHeight: button.implicitHeight + 24
    color: OrvaneTheme.colors.surface

    Rectangle {
        width: parent.width
        height: 1
        color: OrvaneTheme.colors.hairline
    }

    AbstractButton {
        id: button
        objectName: "versionRestoreButton"
        x: 20
        y: 12
        width: bar.width - 40
        implicitHeight: content.implicitHeight + 28
        focusPolicy: Qt.StrongFocus
        Accessible.name: "Restore this version"
        onClicked: if (bar.history && bar.flyout) bar.history.confirmRestore(bar.flyout)

        background: Rectangle {
            radius: 14
            color: button.down ? Qt.darker(OrvaneTheme.colors.accent, 1.1) : OrvaneTheme.colors.accent
            border.width: button.visualFocus ? 2 : 0
            border.color: OrvaneTheme.colors.ink
        }
        contentItem: Item {
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 10
                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "restore"
                    size: 18
                    color: OrvaneTheme.colors.surface
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Restore this version"
                    font: OrvaneTheme.type.uiStrong.fontAt(15)
                    color: OrvaneTheme.colors.surface
                }
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
