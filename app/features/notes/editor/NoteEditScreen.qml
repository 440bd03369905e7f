import QtQuick
import QtQuick.Controls
import Orvane

// The page of "/compose" and "/note/:id/edit": the editor on a page of its own, below the caption
// bar, under the paper grain. The editor goes back or opens the saved note by itself.
Rectangle {
    id: screen
    objectName: "noteEditScreen"

    /// The note to edit, or nothing for a new note.
    property var noteId
    /// Where a new note goes (from the "/compose" target).
    property var notebookId
    property var folderId

    color: OrvaneTheme.colors.background

    OrvaneEditor {
        anchors.fill: parent
        anchors.topMargin: screen.StackView.view ? screen.StackView.view.pageTopInset : 0
        noteId: screen.noteId
        notebookId: screen.notebookId
        folderId: screen.folderId
        inPane: false
    }

    GrainOverlay {
        anchors.fill: parent
        opacity: 0.035
    }
}
