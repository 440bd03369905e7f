import QtQuick
import QtQuick.Controls
import Orvane

// A button of a dialog's button row: a plain text button (secondary) or a filled box (primary).
//
//   DialogButton { text: "Cancel"; onClicked: ... }
//   DialogButton { text: "Discard"; primary: true; fill: OrvaneTheme.destructiveColor; onClicked: ... }
//   DialogButton { text: "Delete"; textColor: OrvaneTheme.destructiveColor; onClicked: ... }
Button {
    id: button

    /// A filled box with a strong label instead of a plain text button.
    property bool primary: false
    /// The primary button's fill.
    property color fill: OrvaneTheme.colors.accent
    /// The label's colour.
    property color textColor: primary ? OrvaneTheme.colors.surface : OrvaneTheme.colors.muted

    leftPadding: primary ? 22 : 12
    rightPadding: primary ? 22 : 12
    topPadding: primary ? 12 : 10
    bottomPadding: primary ? 12 : 10
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    contentItem: Text {
        text: button.text
        font: button.primary ? OrvaneTheme.type.uiStrong.font : OrvaneTheme.type.ui.font
        color: button.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 40
        radius: button.primary ? 14 : height / 2
        color: button.primary ? button.fill : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: OrvaneTheme.colors.accent

        // Hover and press: the accent tint on a text button, the label's colour on a filled one.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: button.hovered || button.down
            color: button.primary ? Qt.rgba(OrvaneTheme.colors.surface.r, OrvaneTheme.colors.surface.g,
                                            OrvaneTheme.colors.surface.b, button.down ? 0.14 : 0.08)
                                  : OrvaneTheme.hoverColor
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
