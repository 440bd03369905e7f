import QtQuick
import QtQuick.Controls
import Orvane

// An acknowledgement row: a 22-pixel rounded box and its text; clicking anywhere on the row
// ticks or unticks it. A ticked box is filled and carries a check mark.
AbstractButton {
    id: row

    property string label
    property bool ticked: false
    /// The ticked box's fill.
    property color tickColor: OrvaneTheme.destructiveColor

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(22, caption.implicitHeight) + topPadding + bottomPadding
    padding: 8
    leftPadding: 4
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.CheckBox
    Accessible.checked: ticked
    Accessible.name: label

    background: Rectangle {
        radius: 8
        color: row.hovered ? OrvaneTheme.hoverColor : "transparent"
        border.width: row.visualFocus ? 2 : 0
        border.color: OrvaneTheme.colors.accent
    }
    contentItem: Item {
        Rectangle {
            id: box
            objectName: "tickBox"
            y: (parent.height - height) / 2
            width: 22
            height: 22
            radius: 6
            color: row.ticked ? row.tickColor : "transparent"
            border.width: row.ticked ? 0 : 1.5
            border.color: OrvaneTheme.colors.muted

            OrvaneIcon {
                anchors.centerIn: parent
                visible: row.ticked
                icon: "check"
                size: 16
                color: "white"
            }
        }
        Text {
            id: caption
            anchors.left: box.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            wrapMode: Text.Wrap
            font: OrvaneTheme.type.ui.fontAt(14)
            color: OrvaneTheme.colors.ink
        }
    }

    HoverHandler {
        enabled: row.enabled
        cursorShape: Qt.PointingHandCursor
    }
}
