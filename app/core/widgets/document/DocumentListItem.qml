import QtQuick
import Orvane

// A bullet, numbered or task item of a note document: its marker (an em dash, a middle dot, a
// number, or a check box), 10 px, and its text, inset 18 px per list level. Only the check box
// answers taps, and only when the document lets tasks be toggled.
Item {
    id: item

    /// "bullet", "numbered" or "task".
    property string kind
    /// The row's index in the document.
    property int rowIndex
    property var pieces: []
    /// The inset from the left in pixels.
    property real indent
    property string marker
    property bool checked
    property DocumentModel document

    readonly property bool isTask: kind === "task"

    implicitHeight: Math.max(markerBox.height, body.height)
    height: implicitHeight

    Item {
        id: markerBox
        x: item.indent
        width: item.isTask ? 18 : markerText.implicitWidth
        height: item.isTask ? 21 : OrvaneTheme.type.body.lineHeight

        // On the first line's baseline: the text shares a line's spare height above and below.
        Text {
            id: markerText
            objectName: "listMarker"
            visible: !item.isTask
            y: (OrvaneTheme.type.body.lineHeight - implicitHeight) / 2
            text: item.marker
            textFormat: Text.PlainText
            font: OrvaneTheme.type.body.font
            color: OrvaneTheme.colors.accent
        }

        Rectangle {
            id: box
            objectName: "taskBox" + item.rowIndex
            readonly property color muted: OrvaneTheme.colors.muted
            visible: item.isTask
            y: 3
            width: 18
            height: 18
            radius: 5
            border.width: 1.5
            border.color: item.checked ? OrvaneTheme.colors.accent : Qt.rgba(muted.r, muted.g, muted.b, 0.6)
            color: item.checked ? OrvaneTheme.colors.accent : "transparent"

            OrvaneIcon {
                anchors.centerIn: parent
                visible: item.checked
                icon: "check"
                size: 13
                color: OrvaneTheme.colors.surface
            }

            MouseArea {
                anchors.fill: parent
                enabled: item.isTask && item.document !== null && item.document.tasksToggleable
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: item.document.toggleTask(item.rowIndex)
            }
        }
    }

    InlinePieces {
        id: body
        objectName: "listText" + item.rowIndex
        x: markerBox.x + markerBox.width + 10
        width: Math.max(1, item.width - x)
        pieces: item.pieces
        color: item.isTask && item.checked ? OrvaneTheme.colors.muted : OrvaneTheme.colors.ink
        strikeOut: item.isTask && item.checked
    }
}
