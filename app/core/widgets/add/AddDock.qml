import QtQuick
import QtQuick.Controls
import Orvane

// The add dock: a round "+" floating above the bottom of the library and notebook screens, over
// a fade from the page's background. The screen says what a tap does (it opens the add sheet)
// and places the dock above the player and capture bars.
Item {
    id: dock

    /// The tap's action, supplied by the screen.
    signal tapped()
    /// The window's bottom safe-area inset (none on the desktop).
    property real safeInset: 0

    implicitHeight: 118 + safeInset
    height: implicitHeight

    // The fade lets the list run under the button; it takes no clicks.
    Rectangle {
        anchors.fill: parent
        enabled: false
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(OrvaneTheme.colors.background.r, OrvaneTheme.colors.background.g,
                               OrvaneTheme.colors.background.b, 0)
            }
            GradientStop { position: 0.55; color: OrvaneTheme.colors.background }
            GradientStop { position: 1; color: OrvaneTheme.colors.background }
        }
    }

    AbstractButton {
        id: button
        objectName: "addDockButton"
        width: 60
        height: 60
        x: Math.round((dock.width - width) / 2)
        y: dock.height - 26 - dock.safeInset - height
        focusPolicy: Qt.TabFocus
        Accessible.name: "Add"
        onClicked: dock.tapped()

        background: Item {
            // The halo: the accent spread 6 pixels around the circle.
            Rectangle {
                anchors.centerIn: parent
                width: parent.width + 12
                height: parent.height + 12
                radius: width / 2
                color: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                               OrvaneTheme.colors.accent.b, 0.12)
            }
            SoftShadow {
                anchors.fill: parent
                radius: 30
                blur: 24
                offsetY: 10
                color: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                               OrvaneTheme.colors.accent.b, 0.45)
            }
            Rectangle {
                anchors.fill: parent
                radius: 30
                color: button.down ? Qt.darker(OrvaneTheme.colors.accent, 1.08) : OrvaneTheme.colors.accent
            }
        }
        contentItem: Item {
            OrvaneIcon {
                anchors.centerIn: parent
                icon: "plus"
                size: 26
                color: OrvaneTheme.colors.background
            }
        }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
    }
}
