import QtQuick
import Orvane

// The press and hover feedback of a tappable settings row, and its keyboard focus ring.
Rectangle {
    /// The row is pressed, hovered, focused by the keyboard.
    property bool down: false
    property bool hovered: false
    property bool visualFocus: false

    color: down ? Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g, OrvaneTheme.colors.accent.b, 0.12)
                : hovered ? OrvaneTheme.hoverColor : "transparent"
    border.width: visualFocus ? 2 : 0
    border.color: OrvaneTheme.colors.accent
    Behavior on color {
        ColorAnimation { duration: 120 }
    }
}
