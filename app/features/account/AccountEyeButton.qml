import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Orvane

// The eye at the end of a password field: an open eye while the text is hidden, a struck-through
// one while it shows. It works while the page is busy too.
AbstractButton {
    id: button

    /// The field's text shows in clear.
    property bool revealed: false

    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.NoFocus
    Accessible.name: revealed ? "Hide password" : "Show password"

    background: Rectangle {
        radius: 20
        color: button.hovered || button.down ? OrvaneTheme.hoverColor : "transparent"
    }
    contentItem: Item {
        Shape {
            id: eye
            anchors.centerIn: parent
            width: 24
            height: 24
            scale: 20 / 24
            ShapePath {
                strokeColor: OrvaneTheme.colors.muted
                strokeWidth: 1.5
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: "M2 12 C 4.5 7.5 8 5 12 5 C 16 5 19.5 7.5 22 12 C 19.5 16.5 16 19 12 19 C 8 19 4.5 16.5 2 12 Z" }
                PathSvg { path: "M15 12 A 3 3 0 1 1 9 12 A 3 3 0 1 1 15 12 Z" }
            }
            ShapePath {
                strokeColor: button.revealed ? OrvaneTheme.colors.muted : "transparent"
                strokeWidth: 1.5
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathSvg { path: "M4 4 L 20 20" }
            }
        }
    }

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
