import QtQuick
import QtQuick.Controls
import Orvane

// A secondary action of an account page: a centred text button in the accent colour, inert (and
// muted) without an action.
AbstractButton {
    id: button

    property string label
    /// The label's colour while it has an action.
    property color textColor: OrvaneTheme.colors.accent

    width: parent ? parent.width : implicitWidth
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    Accessible.name: label

    contentItem: Text {
        text: button.label
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font: OrvaneTheme.type.ui.fontAt(14)
        color: button.enabled ? button.textColor : OrvaneTheme.colors.muted
    }
    background: Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width, button.contentItem.implicitWidth + 24)
        height: parent.height
        radius: height / 2
        color: button.hovered || button.down ? OrvaneTheme.hoverColor : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: OrvaneTheme.colors.accent
    }

    HoverHandler {
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
