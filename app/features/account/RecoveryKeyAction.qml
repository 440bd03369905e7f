import QtQuick
import QtQuick.Controls
import Orvane

// One action under the recovery key: an outlined pill with an icon and a label.
AbstractButton {
    id: button

    property string iconName
    property string label

    implicitWidth: row.implicitWidth + 32
    implicitHeight: 42
    focusPolicy: Qt.StrongFocus
    Accessible.name: label

    background: Rectangle {
        radius: height / 2
        color: button.hovered || button.down ? OrvaneTheme.hoverColor : "transparent"
        border.width: button.visualFocus ? 2 : 1
        border.color: button.visualFocus ? OrvaneTheme.colors.accent : OrvaneTheme.colors.hairline
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8

            OrvaneIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: button.iconName
                size: 18
                color: OrvaneTheme.colors.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                font: OrvaneTheme.type.ui.fontAt(14)
                color: OrvaneTheme.colors.ink
            }
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
