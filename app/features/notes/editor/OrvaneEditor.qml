import QtQuick
import QtQuick.Controls
import Orvane

// The editor of one note's text (EditorController does the work): a top bar with the close or
// back icon and "Save", the title and the body in a scrolling reading column, and the format bar
// while the body has the focus. As the pane's editor it reports back to the reading host
// (`paneHost`); as a page it navigates by itself.
//
//   OrvaneEditor { noteId: id; inPane: true; paneHost: host }
FocusScope {
    id: editor
    objectName: "orvaneEditor"

    /// The note to edit, or nothing for a new note.
    property var noteId
    /// Where a new note goes, and its folder.
    property var notebookId
    property var folderId
    /// Shown inside the reading pane.
    property bool inPane: false
    /// The reading host that shows this editor in the pane (ReadingHostModel), or null.
    property QtObject paneHost: null
    readonly property EditorController controller: vm

    // A key press in the editor while `field` (a text field, or null) has the focus.
    function keyPressed(event, fieldKind, field) {
        switch (vm.handleKey(event.key, event.modifiers, fieldKind, event.isAutoRepeat)) {
        case EditorController.Handled:
            return true
        case EditorController.PasteText:
            field.paste()
            return true
        case EditorController.Redo:
            field.redo()
            return true
        }
        return false
    }

    function ensureCaretVisible() {
        const rect = body.cursorRectangle
        const top = content.y + bodyHolder.y + body.y + rect.y
        const bottom = top + rect.height
        if (top < scroller.contentY)
            scroller.contentY = Math.max(0, top - 8)
        else if (bottom > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(scroller.contentHeight - scroller.height, bottom - scroller.height + 8)
    }

    Keys.onPressed: (event) => { event.accepted = editor.keyPressed(event, EditorController.NoField, null) }
    Component.onCompleted: vm.start()

    EditorController {
        id: vm
        noteId: editor.noteId
        notebookId: editor.notebookId
        folderId: editor.folderId
        inPane: editor.inPane
        bodyFocused: body.activeFocus
        availableWidth: scroller.width

        onTitleReplaced: (text) => { title.text = text }
        onBodyReplaced: (text, start, end) => {
            body.text = text
            body.select(start, end)
        }
        onBodyReplacementRequested: (start, end, text, selectionStart, selectionEnd) => {
            vm.applyReplacement(body.textDocument, start, end, text)
            body.select(selectionStart, selectionEnd)
        }
        onFocusBodyRequested: body.forceActiveFocus()
        onBodyCommandRequested: (command) => {
            body.forceActiveFocus()
            if (command === "cut") body.cut()
            else if (command === "copy") body.copy()
            else if (command === "paste") body.paste()
            else if (command === "selectAll") body.selectAll()
        }
        onSavedInPane: (id) => {
            if (!editor.paneHost) return
            if (editor.noteId) editor.paneHost.editorSaved()
            else editor.paneHost.composeSaved(id)
        }
        onCancelledInPane: {
            if (!editor.paneHost) return
            if (editor.noteId) editor.paneHost.editorCancelled()
            else editor.paneHost.composeCancelled()
        }
        onCreatedInPane: (id) => { if (editor.paneHost) editor.paneHost.composeCreated(id) }
    }

    Rectangle {
        anchors.fill: parent
        color: OrvaneTheme.colors.background
    }

    // The top bar: 8 at the left, top and right.
    Item {
        id: topBar
        x: 8
        y: 8
        width: editor.width - 16
        height: 40

        ReadingPaneIconButton {
            objectName: editor.inPane ? "editorClose" : "editorBack"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            iconName: editor.inPane ? "close" : "back"
            label: editor.inPane ? "Close" : "Back"
            onClicked: editor.inPane ? vm.cancel() : vm.back()
        }

        AbstractButton {
            id: saveButton
            objectName: "editorSave"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            enabled: !vm.saving
            focusPolicy: Qt.StrongFocus
            leftPadding: 12
            rightPadding: 12
            implicitHeight: 40
            Accessible.name: "Save"
            onClicked: vm.save()

            background: Rectangle {
                radius: 20
                color: saveButton.enabled && (saveButton.hovered || saveButton.down) ? OrvaneTheme.hoverColor
                                                                                   : "transparent"
                border.width: saveButton.visualFocus ? 2 : 0
                border.color: OrvaneTheme.colors.accent
            }
            contentItem: Text {
                text: "Save"
                verticalAlignment: Text.AlignVCenter
                font: OrvaneTheme.type.uiStrong.fontAt(15)
                color: OrvaneTheme.colors.accent
                opacity: saveButton.enabled ? 1 : 0.4
            }
        }
    }

    Item {
        id: main
        anchors.top: topBar.bottom
        anchors.topMargin: 2
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: formatBar.visible ? formatBar.top : parent.bottom

        LoadingView {
            anchors.fill: parent
            visible: vm.loading
        }

        Flickable {
            id: scroller
            objectName: "editorScroller"
            anchors.fill: parent
            visible: !vm.loading
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, content.y + content.height)
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            // A tap that no field takes puts the caret into the body.
            MouseArea {
                width: scroller.contentWidth
                height: scroller.contentHeight
                onClicked: body.forceActiveFocus()
            }

            // The reading column, centred, padded 26 at the sides, 8 on top and 40 below.
            Column {
                id: content
                x: (scroller.width - vm.columnWidth) / 2 + 26
                y: 8
                width: Math.max(0, vm.columnWidth - 52)
                bottomPadding: 40

                TextArea {
                    id: title
                    objectName: "editorTitle"
                    width: parent.width
                    padding: 0
                    leftPadding: 0
                    rightPadding: 0
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    selectByMouse: true
                    placeholderText: "Title"
                    placeholderTextColor: Qt.rgba(OrvaneTheme.colors.muted.r, OrvaneTheme.colors.muted.g,
                                                  OrvaneTheme.colors.muted.b, 0.5)
                    font: OrvaneTheme.type.display.font
                    color: OrvaneTheme.colors.ink
                    selectionColor: OrvaneTheme.colors.accentSoft
                    selectedTextColor: OrvaneTheme.colors.ink
                    background: null
                    cursorDelegate: EditorCaret { field: title }
                    onTextChanged: vm.titleEdited(text)
                    // Tab leaves the title for the body rather than typing a tab into the title.
                    KeyNavigation.tab: body
                    Keys.onPressed: (event) => { event.accepted = editor.keyPressed(event, EditorController.Title, title) }
                }

                Item {
                    width: parent.width
                    height: 32

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: OrvaneTheme.colors.hairline
                    }
                }

                Item {
                    id: bodyHolder
                    width: parent.width
                    height: body.height

                    TextArea {
                        id: body
                        objectName: "editorBody"
                        width: parent.width
                        padding: 0
                        leftPadding: 0
                        rightPadding: 0
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        selectByMouse: true
                        persistentSelection: true
                        placeholderText: "Start writing…\n\nUse #, ##, ### for headings, - or 1. for lists."
                        placeholderTextColor: title.placeholderTextColor
                        font: OrvaneTheme.type.body.font
                        color: OrvaneTheme.colors.ink
                        selectionColor: OrvaneTheme.colors.accentSoft
                        selectedTextColor: OrvaneTheme.colors.ink
                        cursorDelegate: EditorCaret { field: body }
                        background: Rectangle {
                            x: -6
                            y: -6
                            width: body.width + 12
                            height: body.height + 12
                            radius: 6
                            color: "transparent"
                            border.width: 1.5
                            border.color: vm.dropHover ? OrvaneTheme.colors.accent : "transparent"
                        }

                        function report() { vm.bodyEdited(text, selectionStart, selectionEnd) }
                        onTextChanged: report()
                        onSelectionStartChanged: report()
                        onSelectionEndChanged: report()
                        onCursorRectangleChanged: if (activeFocus) editor.ensureCaretVisible()
                        Keys.onPressed: (event) => { event.accepted = editor.keyPressed(event, EditorController.Body, body) }

                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.RightButton
                            cursorShape: Qt.IBeamCursor
                            onClicked: (mouse) => {
                                body.forceActiveFocus()
                                vm.openBodyMenu(body, body.mapToItem(null, mouse.x, mouse.y), body.canPaste)
                            }
                        }
                    }

                    DropArea {
                        objectName: "editorDropArea"
                        anchors.fill: parent
                        onEntered: (drag) => {
                            if (drag.hasUrls) vm.dropHover = true
                            else drag.accepted = false
                        }
                        onExited: vm.dropHover = false
                        onDropped: (drop) => {
                            vm.dropUrls(drop.urls)
                            drop.accept()
                        }
                    }
                }
            }
        }
    }

    EditorFormatBar {
        id: formatBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: implicitHeight
        controller: vm
        visible: vm.bodyFocused && !vm.loading
    }
}
