import QtQuick
import QtQuick.Controls
import Orvane

// A small header button: an accent icon and a label in the monospace style.
//
//   HeaderTextButton { iconName: "refresh"; label: "Re-transcribe"; onClicked: ... }
AbstractButton {
    id: button

    /// A name of the icon set.
    property string iconName
    property string label

    focusPolicy: Qt.StrongFocus
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    Accessible.name: label

    background: Rectangle {
        radius: 8
        color: button.hovered || button.down ? OrvaneTheme.hoverColor : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: OrvaneTheme.colors.accent
    }

    contentItem: Row {
        spacing: 6

        OrvaneIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: button.iconName
            size: 16
            color: OrvaneTheme.colors.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            font: OrvaneTheme.type.mono.font
            color: OrvaneTheme.colors.accent
        }
    }
}
