import QtQuick
import QtQuick.Controls
import Orvane

// A round icon button of the reading pane's header (22, muted).
AbstractButton {
    id: button

    /// A name of the icon set.
    property string iconName
    /// What a screen reader says.
    property string label
    /// The icon's size.
    property int iconSize: 22

    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    Accessible.name: label

    background: Rectangle {
        radius: 20
        color: button.hovered || button.down ? OrvaneTheme.hoverColor : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: OrvaneTheme.colors.accent
    }
    contentItem: Item {
        OrvaneIcon {
            anchors.centerIn: parent
            icon: button.iconName
            size: button.iconSize
            color: OrvaneTheme.colors.muted
        }
    }
}
