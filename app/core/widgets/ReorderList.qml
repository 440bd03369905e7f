import QtQuick
import QtQuick.Controls
import Orvane

// A list whose rows are put in order by dragging their handle: the row lifts (1.03, over the
// others), follows the pointer, and the list scrolls while it is held near the top or bottom
// edge. On release the list reports the row's old index and the index it goes to, counted in
// the list without it; the owner reorders its model, and the delegates, keyed by id in that
// model, follow. Rows are made by `row`, which gets `index` and the model's roles as the list's
// delegates would, and a `handle` component to place as its drag handle.
//
//   ReorderList {
//       model: vm.rows
//       onMoved: (from, to) => vm.moveInRun(from, to)
//       row: Component { NoteCard { title: rowData.title; trailing: reorderHandle } }
//   }
ListView {
    id: list

    /// The row view, made for each entry with `rowData` (the model's roles), `rowIndex` and
    /// `reorderHandle` (a Component to use as its trailing drag handle).
    property Component row
    /// The entry being dragged, or -1.
    readonly property int dragIndex: dragged ? dragged.entryIndex : -1
    /// Distance from an edge within which a held row scrolls the list.
    property real scrollEdge: 56
    /// Pixels per frame of the auto-scroll at the very edge.
    property real scrollSpeed: 50 / 6

    property Item dragged: null

    signal moved(int from, int to)

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: !dragged
    ScrollBar.vertical: ScrollBar { }

    // Where the held row's middle would land, as an index of the rows still in place.
    function landingIndex(item) {
        const middle = item.mapToItem(list.contentItem, 0, item.height / 2).y
        let to = list.indexAt(10, middle)
        if (to < 0)
            to = middle < list.originY + list.topMargin ? 0 : list.count - 1
        return to
    }

    delegate: Item {
        id: slot

        required property int index
        required property var model
        readonly property int entryIndex: index

        width: ListView.view ? ListView.view.width : 0
        height: lifted.implicitHeight
        z: list.dragged === lifted ? 2 : 0

        ReorderLiftDecorator {
            id: lifted
            objectName: "reorderRow" + slot.index
            width: slot.width
            implicitHeight: loader.implicitHeight
            height: implicitHeight
            lift: list.dragged === lifted ? 1 : 0
            readonly property int entryIndex: slot.index

            Behavior on lift { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }

            Loader {
                id: loader
                width: parent.width
                sourceComponent: list.row
                property var rowData: slot.model
                property int rowIndex: slot.index
                property Component reorderHandle: Component {
                    ManualDragHandle {
                        objectName: "reorderHandle" + slot.index
                        target: lifted
                        onDragStarted: list.dragged = lifted
                        onDragEnded: {
                            const to = list.landingIndex(lifted)
                            list.dragged = null
                            lifted.y = 0
                            if (to !== slot.index)
                                list.moved(slot.index, to)
                        }
                    }
                }
            }
        }
    }

    // Scrolls while the held row is near an edge, faster the nearer it is.
    Timer {
        interval: 16
        repeat: true
        running: list.dragged !== null
        onTriggered: {
            const middle = list.dragged.mapToItem(list, 0, list.dragged.height / 2).y
            let step = 0
            if (middle < list.scrollEdge)
                step = -list.scrollSpeed * (1 - Math.max(middle, 0) / list.scrollEdge)
            else if (middle > list.height - list.scrollEdge)
                step = list.scrollSpeed * (1 - Math.max(list.height - middle, 0) / list.scrollEdge)
            if (step === 0)
                return
            const top = list.originY - list.topMargin
            const bottom = Math.max(top, list.originY + list.contentHeight + list.bottomMargin - list.height)
            const next = Math.min(Math.max(list.contentY + step, top), bottom)
            // The held row keeps its place under the pointer while the rows slide by.
            list.dragged.y += next - list.contentY
            list.contentY = next
        }
    }
}
