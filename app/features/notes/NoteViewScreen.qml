import QtQuick
import QtQuick.Controls
import Orvane

// The page of "/note/:id": the note's reading pane with a back button, below the caption bar,
// under the paper grain.
Rectangle {
    id: screen
    objectName: "noteViewScreen"

    property string noteId

    color: OrvaneTheme.colors.background

    NoteReadingPane {
        anchors.fill: parent
        anchors.topMargin: screen.StackView.view ? screen.StackView.view.pageTopInset : 0
        noteId: screen.noteId
        showBack: true
        inPane: false
    }

    GrainOverlay {
        anchors.fill: parent
        opacity: 0.035
    }
}
