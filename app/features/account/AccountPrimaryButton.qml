import QtQuick
import QtQuick.Controls
import Orvane

// The primary button of an account page: full width, 52 tall, corners of 14, filled with the
// accent (or the destructive colour) and labelled at 16. While the page is busy a spinner takes
// the label's place. Without an action it is drawn at half opacity and ignores clicks.
//
//   AccountPrimaryButton { label: "Sign in"; busy: vm.busy; actionable: !vm.busy; onClicked: vm.submit() }
AbstractButton {
    id: button

    property string label
    property bool busy: false
    /// The page's condition for an action holds.
    property bool actionable: !busy
    property color fill: OrvaneTheme.colors.accent

    width: parent ? parent.width : implicitWidth
    implicitHeight: 52
    enabled: actionable
    opacity: actionable || busy ? 1 : 0.5
    focusPolicy: Qt.StrongFocus
    Accessible.name: label

    background: Rectangle {
        radius: 14
        color: button.fill
        opacity: button.busy ? 0.85 : 1
        border.width: button.visualFocus ? 2 : 0
        border.color: OrvaneTheme.colors.ink

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: button.hovered || button.down
            color: Qt.rgba(OrvaneTheme.colors.surface.r, OrvaneTheme.colors.surface.g, OrvaneTheme.colors.surface.b,
                           button.down ? 0.14 : 0.08)
        }
    }
    contentItem: Item {
        Text {
            anchors.fill: parent
            visible: !button.busy
            text: button.label
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font: OrvaneTheme.type.uiStrong.fontAt(16)
            color: OrvaneTheme.colors.surface
        }
        ProgressRing {
            objectName: "accountSpinner"
            anchors.centerIn: parent
            visible: button.busy
            width: 22
            height: 22
            stroke: 2.4
            color: OrvaneTheme.colors.surface
        }
    }

    HoverHandler {
        enabled: button.actionable
        cursorShape: Qt.PointingHandCursor
    }
}
