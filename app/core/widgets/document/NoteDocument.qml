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
    /// The room at both sides of the rows (the view itself may be wider, so that it scrolls
    /// under the wheel anywhere across a page).
    property real contentInset: 0

    model: document
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    // Whole rows stay made a screen beyond the edges, so scrolling back does not lay text out again.
    cacheBuffer: Math.max(0, height)
    ScrollBar.vertical: ScrollBar {}

    delegate: DocumentBlock {
        x: view.contentInset
        width: ListView.view.width - 2 * view.contentInset
        document: view.document
    }
}
