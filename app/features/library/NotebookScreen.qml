import QtQuick
import QtQuick.Controls
import Orvane

// One level of a notebook, or All Notes (NotebookScreenModel does the work): the header with
// back, title, sort and menu buttons, the search pill, the folders and notes of the level, and
// at the bottom the add dock, or the reorder bar while the level's manual order is edited. A
// note card dragged onto a folder row moves the note there.
Rectangle {
    id: screen
    objectName: "notebookScreen"

    /// The route's notebook id, or "all".
    property string notebookId
    /// The route's folder id, or none at the notebook's top level.
    property var folderId

    /// The row of the note being dragged onto a folder, or -1.
    property int dragRow: -1

    color: OrvaneTheme.colors.background

    NotebookScreenModel {
        id: vm
        notebookId: screen.notebookId
        folderId: screen.folderId ? screen.folderId : ""
    }

    // The notebook counts as the last used one once it is on screen.
    Component.onCompleted: Qt.callLater(vm.firstFrameShown)

    Item {
        id: header
        y: (screen.StackView.view ? screen.StackView.view.pageTopInset : 0) + 10
        x: 8
        width: screen.width - 16
        height: 44

        ReadingPaneIconButton {
            id: back
            objectName: "notebookBack"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "back"
            label: "Back"
            onClicked: vm.back()
        }
        Text {
            objectName: "notebookTitle"
            anchors.left: back.right
            anchors.right: buttons.left
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            // Centred on the screen while the buttons leave room for it.
            leftPadding: Math.max(0, buttons.width - back.width)
            horizontalAlignment: Text.AlignHCenter
            text: vm.title
            elide: Text.ElideRight
            maximumLineCount: 1
            font: OrvaneTheme.type.title.fontAt(18)
            color: OrvaneTheme.colors.ink
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter

            ReadingPaneIconButton {
                id: sortButton
                objectName: "notebookSort"
                iconName: "sort"
                iconSize: 20
                label: "Sort"
                onClicked: vm.openSortMenu(sortButton)
            }
            ReadingPaneIconButton {
                id: menuButton
                objectName: "notebookMenu"
                visible: !vm.isAll
                iconName: "dots"
                iconSize: 20
                label: "More"
                onClicked: vm.openOverflowMenu(menuButton)
            }
        }
    }

    OrvaneSearchField {
        id: search
        objectName: "notebookSearch"
        anchors.top: header.bottom
        anchors.topMargin: 4
        width: screen.width
        placeholder: vm.searchText
        onTap: vm.openSearch()
    }

    FolderImportBanner {
        id: importBanner
        anchors.top: search.bottom
        width: screen.width
        height: implicitHeight
    }

    Item {
        id: body
        anchors.top: importBanner.bottom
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

        TopScrollFade {
            anchors.fill: parent
            flickable: rows
            color: OrvaneTheme.colors.background
            visible: vm.status === "list" && !vm.editing

            ListView {
                id: rows
                objectName: "notebookRows"
                anchors.fill: parent
                clip: true
                topMargin: 6
                // The last row scrolls clear of the dock and of the bars floating under it.
                bottomMargin: dock.implicitHeight + vm.bottomInset
                boundsBehavior: Flickable.StopAtBounds
                model: vm.editing ? null : vm.rows
                ScrollBar.vertical: ScrollBar { }

                header: Item {
                    width: ListView.view.width
                    height: vm.empty ? hint.implicitHeight + 48 : 0
                    visible: vm.empty
                    Text {
                        id: hint
                        objectName: "notebookEmptyHint"
                        anchors.centerIn: parent
                        horizontalAlignment: Text.AlignHCenter
                        text: "Nothing here yet.\nTap + to start a page."
                        readonly property font base: OrvaneTheme.type.body.fontAt(15)
                        font.family: base.family
                        font.pointSize: base.pointSize
                        font.italic: true
                        color: OrvaneTheme.colors.muted
                    }
                }

                delegate: Loader {
                    id: rowLoader
                    required property int index
                    required property string kind
                    required property string entryId
                    required property string title
                    required property string preview
                    required property string meta
                    required property bool pinned
                    required property bool selected

                    width: ListView.view.width
                    sourceComponent: kind === "folder" ? folderRow : noteRow

                    Component {
                        id: folderRow
                        FolderRow {
                            id: folderItem
                            objectName: "folderRow" + rowLoader.index
                            name: rowLoader.title
                            count: rowLoader.meta
                            dropHighlight: drop.containsDrag && drop.acceptable
                            onTapped: vm.open(rowLoader.index)
                            onLongPressed: vm.openMenu(rowLoader.index, folderItem)
                            onSecondaryTapped: (position) => vm.openMenuAt(rowLoader.index, position)

                            DropArea {
                                id: drop
                                property bool acceptable: false
                                anchors.fill: parent
                                keys: ["orvane/note"]
                                onEntered: (drag) => {
                                    acceptable = vm.canDrop(screen.dragRow, rowLoader.index)
                                    drag.accepted = acceptable
                                }
                                onExited: acceptable = false
                                onDropped: (drop) => {
                                    acceptable = false
                                    vm.drop(screen.dragRow, rowLoader.index)
                                    drop.accept()
                                }
                            }
                        }
                    }
                    Component {
                        id: noteRow
                        NoteCard {
                            id: card
                            objectName: "noteRow" + rowLoader.index
                            title: rowLoader.title
                            preview: rowLoader.preview
                            meta: rowLoader.meta
                            pinned: rowLoader.pinned
                            selected: rowLoader.selected
                            tapEnabled: true
                            longPressEnabled: true
                            secondaryTapEnabled: true
                            opacity: noteDrag.active ? 0.35 : 1
                            onTapped: vm.open(rowLoader.index)
                            onLongPressed: vm.openMenu(rowLoader.index, card)
                            onSecondaryTapped: (position) => vm.openMenuAt(rowLoader.index, position)

                            HoverHandler { cursorShape: Qt.OpenHandCursor }
                            DragHandler {
                                id: noteDrag
                                target: null
                                onActiveChanged: {
                                    if (active) {
                                        screen.dragRow = rowLoader.index
                                        dragProxy.title = rowLoader.title
                                        dragProxy.preview = rowLoader.preview
                                        dragProxy.meta = rowLoader.meta
                                        dragProxy.pinned = rowLoader.pinned
                                    } else {
                                        dragProxy.Drag.drop()
                                        screen.dragRow = -1
                                    }
                                }
                                onCentroidChanged: {
                                    if (!active)
                                        return
                                    const p = screen.mapFromItem(null, centroid.scenePosition.x,
                                                                 centroid.scenePosition.y)
                                    dragProxy.x = p.x - dragProxy.width / 2
                                    dragProxy.y = p.y - 28
                                }
                            }
                        }
                    }
                }
            }
        }

        ReorderList {
            id: reorder
            objectName: "notebookReorder"
            anchors.fill: parent
            visible: vm.status === "list" && vm.editing
            topMargin: 6
            bottomMargin: dock.implicitHeight + vm.bottomInset
            model: vm.editing ? vm.rows : null
            // The folder rows stay in place above the notes and cannot be moved.
            onMoved: (from, to) => vm.moveInRun(from - vm.folderCount, Math.max(0, to - vm.folderCount))
            delegate: ReorderListRow {
                id: entry
                required property string kind
                required property string title
                required property string preview
                required property string meta
                required property bool pinned

                // One child, as the row expects; only the matching view takes room.
                Column {
                    width: entry.width

                    FolderRow {
                        visible: entry.kind === "folder"
                        width: entry.width
                        name: entry.title
                        count: entry.meta
                        interactive: false
                    }
                    NoteCard {
                        visible: entry.kind === "note"
                        width: entry.width
                        title: entry.title
                        preview: entry.preview
                        meta: entry.meta
                        pinned: entry.pinned
                        trailing: entry.kind === "note" ? entry.handle : null
                    }
                }
            }
        }
    }

    // The note being dragged onto a folder, under the pointer.
    Rectangle {
        id: dragProxy
        objectName: "noteDragProxy"
        property alias title: proxyCard.title
        property alias preview: proxyCard.preview
        property alias meta: proxyCard.meta
        property alias pinned: proxyCard.pinned

        visible: screen.dragRow >= 0
        width: body.width
        height: proxyCard.implicitHeight
        z: 10
        radius: 14
        color: OrvaneTheme.colors.surface
        border.width: 1
        border.color: OrvaneTheme.colors.hairline
        Drag.active: screen.dragRow >= 0
        Drag.keys: ["orvane/note"]
        Drag.hotSpot.x: width / 2
        Drag.hotSpot.y: 28

        SoftShadow {
            anchors.fill: parent
            z: -1
            radius: 14
            color: Qt.rgba(0, 0, 0, 0.32)
            offsetY: 10
            blur: 22
        }
        NoteCard {
            id: proxyCard
            width: parent.width
        }
    }

    AddDock {
        id: dock
        objectName: "notebookAddDock"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: vm.bottomInset
        width: screen.width
        visible: !vm.editing
        onTapped: vm.openAddSheet()
    }
    ManualEditBar {
        id: editBar
        anchors.bottom: parent.bottom
        anchors.bottomMargin: vm.bottomInset
        width: screen.width
        visible: vm.editing
        onCancel: vm.cancelNoteEdit()
        onSort: (anchor) => vm.openPresetMenu(anchor)
        onDone: vm.confirmNoteEdit()
    }

    GrainOverlay { }
}
