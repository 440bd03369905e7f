import QtQuick
import QtQuick.Controls
import Orvane

// The read view of one note (ReadingPaneModel does the work): a header with the back button (on
// a page of its own), "Edit" and the more button, then the scrolling page: where the note lives,
// its title and date, the recording, the unfinished-note notice, a rule, the summary, the
// outline/prose switch and the body, in a reading column. The page takes the keyboard focus so
// that the arrow keys step through the notes of the list it was opened from.
//
//   NoteReadingPane { noteId: id; showBack: true; inPane: false }
FocusScope {
    id: pane
    objectName: "noteReadingPane"

    property string noteId
    /// A back button at the start of the header (a page of its own).
    property bool showBack: false
    /// Shown inside the two-pane layout.
    property bool inPane: false
    /// The model, for the views that slot into the page.
    readonly property ReadingPaneModel model: vm
    /// The body has made its entrance; later reloads do not play it again.
    property bool entered: false

    focus: true
    Keys.onPressed: (event) => { event.accepted = vm.handleKey(event.key, event.modifiers, event.isAutoRepeat) }
    Component.onCompleted: forceActiveFocus()

    ReadingPaneModel {
        id: vm
        noteId: pane.noteId
        inPane: pane.inPane
        availableWidth: document.width
        onNoteChanged: if (status === "ready") pane.entered = true
    }

    Rectangle {
        anchors.fill: parent
        color: OrvaneTheme.colors.background
    }

    // Header: 8 at the left, top and right, 2 below.
    Item {
        id: header
        x: 8
        y: 8
        width: pane.width - 16
        height: 40

        ReadingPaneIconButton {
            objectName: "readingPaneBack"
            visible: pane.showBack
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            iconName: "back"
            label: "Back"
            onClicked: vm.back()
        }

        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            visible: vm.status === "ready"

            AbstractButton {
                id: editButton
                objectName: "readingPaneEdit"
                anchors.verticalCenter: parent.verticalCenter
                focusPolicy: Qt.StrongFocus
                leftPadding: 12
                rightPadding: 12
                implicitHeight: 40
                Accessible.name: "Edit"
                onClicked: vm.startEdit()

                background: Rectangle {
                    radius: 20
                    color: editButton.hovered || editButton.down ? OrvaneTheme.hoverColor : "transparent"
                    border.width: editButton.visualFocus ? 2 : 0
                    border.color: OrvaneTheme.colors.accent
                }
                contentItem: Text {
                    text: "Edit"
                    verticalAlignment: Text.AlignVCenter
                    font: OrvaneTheme.type.uiStrong.fontAt(15)
                    color: OrvaneTheme.colors.accent
                }
            }
            ReadingPaneIconButton {
                id: moreButton
                objectName: "readingPaneMore"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "dots"
                label: "More"
                onClicked: vm.showMenu(moreButton)
            }
        }
    }

    Item {
        id: bodyArea
        anchors.top: header.bottom
        anchors.topMargin: 2
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        LoadingView {
            anchors.fill: parent
            visible: vm.status === "loading"
        }
        ErrorView {
            anchors.fill: parent
            visible: vm.status === "error"
            error: vm.errorText
        }
        EmptyView {
            anchors.fill: parent
            visible: vm.status === "missing"
            message: "Note not found."
        }

        TopScrollFade {
            id: fade
            anchors.fill: parent
            flickable: document
            color: OrvaneTheme.colors.background
            fadeHeight: 28
            visible: vm.status === "ready"

            NoteDocument {
                id: document
                objectName: "readingPaneDocument"

                // The reading column, centred, with 26 at both sides.
                readonly property real column: vm.columnWidth

                anchors.fill: parent
                document: vm.document
                contentInset: (width - column) / 2 + 26
                opacity: pane.entered ? 1 : 0
                transform: Translate {
                    y: pane.entered ? 0 : 12
                    Behavior on y {
                        NumberAnimation {
                            duration: 460
                            easing.type: Easing.OutCubic
                        }
                    }
                }
                Behavior on opacity {
                    NumberAnimation {
                        duration: 420
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                    }
                }

                header: ReadingPaneHead {
                    width: ListView.view.width
                    inset: document.contentInset
                    model: vm
                }
                footer: Item {
                    width: ListView.view.width
                    height: vm.bottomSpace
                }
            }
        }
    }
}
