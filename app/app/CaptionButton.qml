import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Orvane

// One caption button in the system's caption style: a 10-pixel line glyph on a 46-pixel-wide
// button, tinted when hovered or pressed; the close button turns red.
AbstractButton {
    id: button

    /// "minimize", "maximize", "restore" or "close".
    property string glyph
    /// The brightness of what the button lies on, and the glyph's colour there.
    property bool dark: OrvaneTheme.dark
    property color ink: OrvaneTheme.colors.ink
    readonly property bool closing: glyph === "close"
    readonly property color glyphColor: closing && (hovered || down) ? "white" : ink
    // Each glyph on a 10 × 10 grid, stroked 1 pixel wide.
    readonly property var glyphPaths: ({
        minimize: "M 0 5.5 L 10 5.5",
        maximize: "M 0.5 0.5 L 9.5 0.5 L 9.5 9.5 L 0.5 9.5 Z",
        restore: "M 0.5 2.5 L 7.5 2.5 L 7.5 9.5 L 0.5 9.5 Z M 2.5 2.5 L 2.5 0.5 L 9.5 0.5 L 9.5 7.5 L 7.5 7.5",
        close: "M 0 0 L 10 10 M 10 0 L 0 10"
    })

    implicitWidth: 46
    implicitHeight: 40
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: glyph === "minimize" ? "Minimize" : glyph === "maximize" ? "Maximize"
                   : glyph === "restore" ? "Restore" : "Close"

    background: Rectangle {
        color: {
            if (button.closing)
                return button.down ? Qt.rgba(0.78, 0.24, 0.19, 0.9) : button.hovered ? "#C42B1C" : "transparent"
            const tint = button.dark ? 1 : 0
            return button.down ? Qt.rgba(tint, tint, tint, 0.04)
                 : button.hovered ? Qt.rgba(tint, tint, tint, 0.06) : "transparent"
        }
    }

    contentItem: Item {
        Shape {
            objectName: "captionGlyph"
            anchors.centerIn: parent
            width: 10
            height: 10
            antialiasing: true

            ShapePath {
                strokeColor: button.glyphColor
                strokeWidth: 1
                fillColor: "transparent"
                capStyle: ShapePath.FlatCap
                joinStyle: ShapePath.MiterJoin

                PathSvg {
                    path: button.glyphPaths[button.glyph] || ""
                }
            }
        }
    }
}
