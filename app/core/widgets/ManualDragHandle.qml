import QtQuick
import Orvane

// The drag-start handle of a reorder list, as a note card's or row's trailing element: the
// reorder icon with 8 beside it and 12 above and below. A row moves only when dragged by it; the
// list gives the item to drag and learns when a drag starts and ends.
//
//   NoteCard { trailing: Component { ManualDragHandle { target: delegateRoot; onDragStarted: ... } } }
Item {
    id: handle
    objectName: "manualDragHandle"

    /// The item the drag moves (vertically), or null for a list that moves rows itself.
    property Item target: null
    readonly property bool dragging: area.drag.active

    signal dragStarted()
    signal dragEnded()

    implicitWidth: 22 + 16
    implicitHeight: 22 + 24
    Accessible.role: Accessible.Button
    Accessible.name: "Reorder"

    OrvaneIcon {
        anchors.centerIn: parent
        icon: "reorder"
        size: 22
        color: OrvaneTheme.colors.muted
    }

    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        drag.target: handle.target
        drag.axis: Drag.YAxis
        onPressed: handle.dragStarted()
        onReleased: handle.dragEnded()
        onCanceled: handle.dragEnded()
    }
}
