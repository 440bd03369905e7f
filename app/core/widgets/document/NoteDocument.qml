import QtQuick
import QtQuick.Controls
import Orvane

// A note's body, one row per block of a DocumentModel. Rows are made only as they scroll into
// view, so a long note opens at once. The reading pane hosts it and may put its own page above
// and below the blocks through `header` and `footer`.
//
//   NoteDocument {
//       anchors.fill: parent
//       document: pane.document          // DocumentModel
//   }
ListView {
    id: view

    /// The rows to show.
    property DocumentModel document

    model: document
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    // Whole rows stay made a screen beyond the edges, so scrolling back does not lay text out again.
    cacheBuffer: Math.max(0, height)
    ScrollBar.vertical: ScrollBar {}

    delegate: DocumentBlock {
        width: ListView.view.width
        document: view.document
    }
}
