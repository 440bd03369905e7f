import QtQuick
import QtQuick.Controls
import Orvane

// A list whose rows are put in order by dragging their handle: the row lifts (1.03, over the
// others), follows the pointer, and the list scrolls while it is held near the top or bottom
// edge. On release the list reports the row's old index and the index it goes to, counted in
// the list without it; the owner reorders its model, and the delegates, keyed by id in that
// model, follow. Each delegate is a ReorderListRow holding the row's view, which places the
// row's `handle` as its drag handle.
//
//   ReorderList {
//       model: vm.rows
//       onMoved: (from, to) => vm.moveInRun(from, to)
//       delegate: ReorderListRow {
//           id: entry
//           required property string title
//           NoteCard { width: entry.width; title: entry.title; trailing: entry.handle }
//       }
//   }
ListView {
    id: list

    /// Distance from an edge within which a held row scrolls the list.
    property real scrollEdge: 56
    /// Pixels per frame of the auto-scroll at the very edge.
    property real scrollSpeed: 50 / 6

    /// The lifted part of the row being dragged, or null.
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
        // Above the first row (its top is 0, whatever header sits over it) lands first.
        if (to < 0)
            to = middle < 0 ? 0 : list.count - 1
        return to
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
