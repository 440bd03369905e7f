import QtQuick
import Orvane

// One row of a ReorderList: holds the row's view (its child) and lifts it while its handle is
// dragged. The view places `handle` where the drag handle goes (a note card's trailing slot).
Item {
    id: slot

    required property int index
    /// The drag handle to place in the row's view.
    readonly property Component handle: Component {
        ManualDragHandle {
            objectName: "reorderHandle" + slot.index
            target: lifted
            onDragStarted: slot.ListView.view.dragged = lifted
            onDragEnded: {
                const list = slot.ListView.view
                const to = list.landingIndex(lifted)
                list.dragged = null
                lifted.y = 0
                if (to !== slot.index)
                    list.moved(slot.index, to)
            }
        }
    }
    default property alias content: lifted.data

    width: ListView.view ? ListView.view.width : 0
    height: lifted.children.length > 0 ? lifted.children[0].height : 0
    z: ListView.view && ListView.view.dragged === lifted ? 2 : 0

    ReorderLiftDecorator {
        id: lifted
        objectName: "reorderRow" + slot.index
        width: slot.width
        height: slot.height
        lift: slot.ListView.view && slot.ListView.view.dragged === lifted ? 1 : 0

        Behavior on lift { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
    }
}
