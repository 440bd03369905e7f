import QtQuick
import QtQuick.Controls
import Orvane

// The home screen (LibraryModel does the work): the name with the sort and settings buttons, the
// search pill, the banners, "All Notes" and the notebooks, and at the bottom the add dock, or
// the reorder bar while the notebooks are put in order.
Rectangle {
    id: screen
    objectName: "libraryScreen"

    color: OrvaneTheme.colors.background

    LibraryModel {
        id: vm
    }

    // The start-up notebook may open over the library once it is on screen.
    Component.onCompleted: Qt.callLater(vm.firstFrameShown)

    Item {
        id: header
        y: (screen.StackView.view ? screen.StackView.view.pageTopInset : 0) + 10
        x: 22
        width: screen.width - 22 - 8
        height: 44 + 6

        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -3

            Text {
                objectName: "libraryTitle"
                text: "Orvane"
                font: OrvaneTheme.type.title.fontAt(20)
                color: OrvaneTheme.colors.ink
                Accessible.role: Accessible.Heading
            }
            Text {
                objectName: "libraryTitleStop"
                text: "."
                font: OrvaneTheme.type.title.fontAt(20)
                color: OrvaneTheme.colors.accent
                Accessible.ignored: true
            }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -3

            ReadingPaneIconButton {
                id: sortButton
                objectName: "librarySort"
                iconName: "sort"
                iconSize: 20
                label: "Sort notebooks"
                onClicked: vm.openSortMenu(sortButton)
            }
            ReadingPaneIconButton {
                id: settingsButton
                objectName: "librarySettings"
                iconName: "settings"
                iconSize: 20
                label: "Settings"
                onClicked: vm.openSettings()

                // At the icon's top-right corner, 2 px outside it.
                SettingsPip {
                    objectName: "librarySettingsPip"
                    visible: vm.settingsPip
                    x: (settingsButton.width + settingsButton.iconSize) / 2 + 2 - width / 2
                    y: (settingsButton.height - settingsButton.iconSize) / 2 - 2 - height / 2
                }
            }
        }
    }

    OrvaneSearchField {
        id: search
        objectName: "librarySearch"
        anchors.top: header.bottom
        width: screen.width
        placeholder: "Search all notes"
        onTap: vm.openSearch()
    }

    // Each banner takes no room while it has nothing to show.
    Column {
        id: banners
        objectName: "libraryBanners"
        anchors.top: search.bottom
        width: screen.width
        bottomPadding: height > 0 ? 6 : 0

        Item {
            width: banners.width
            height: modelBanner.height > 0 ? modelBanner.height + 4 : 0
            ModelDownloadBanner {
                id: modelBanner
                x: 20
                y: 4
                width: parent.width - 40
            }
        }
        Loader {
            objectName: "folderImportBannerSlot"
            width: banners.width
            height: item ? item.height : 0
        }
        Loader {
            objectName: "autoUpdateBannerSlot"
            width: banners.width
            height: item ? item.height : 0
        }
        SyncBanner {
            width: banners.width
            shown: vm.firstSyncRunning
        }
    }

    Item {
        id: body
        anchors.top: banners.bottom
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

        // "All Notes" and the heading over the notebooks, in both lists.
        Component {
            id: shelfHead
            Column {
                width: body.width

                LibraryRow {
                    objectName: "libraryAllNotes"
                    width: parent.width
                    icon: "layers"
                    label: "All Notes"
                    count: vm.allNotesCount
                    onTapped: vm.openAllNotes()
                }
                Text {
                    objectName: "libraryNotebooksHeading"
                    x: 24
                    width: parent.width - 48
                    topPadding: 14
                    bottomPadding: 8
                    text: "NOTEBOOKS"
                    font: OrvaneTheme.type.eyebrow.font
                    color: OrvaneTheme.colors.muted
                }
            }
        }

        TopScrollFade {
            anchors.fill: parent
            flickable: vm.editing ? reorder : shelf
            color: OrvaneTheme.colors.background
            visible: vm.status === "list"

            ListView {
                id: shelf
                objectName: "libraryShelf"
                anchors.fill: parent
                visible: !vm.editing
                clip: true
                // The last row scrolls clear of the dock and of the bars floating under it.
                bottomMargin: dock.implicitHeight + vm.bottomInset
                boundsBehavior: Flickable.DragOverBounds
                model: vm.editing ? null : vm.rows
                ScrollBar.vertical: ScrollBar { }
                header: shelfHead

                delegate: LibraryRow {
                    id: notebookRow
                    required property int index
                    required property string title
                    required property string meta

                    objectName: "libraryNotebook" + index
                    width: ListView.view.width
                    icon: "book"
                    label: title
                    count: Number(meta)
                    longPressEnabled: true
                    secondaryTapEnabled: true
                    onTapped: vm.open(index)
                    onLongPressed: vm.openMenu(index, notebookRow)
                    onSecondaryTapped: (position) => vm.openMenuAt(index, position)
                }
            }

            ReorderList {
                id: reorder
                objectName: "libraryReorder"
                anchors.fill: parent
                visible: vm.editing
                bottomMargin: dock.implicitHeight + vm.bottomInset
                model: vm.editing ? vm.rows : null
                header: shelfHead
                onMoved: (from, to) => vm.moveInRun(from, to)
                delegate: ReorderListRow {
                    id: entry
                    required property string title
                    required property string meta

                    LibraryRow {
                        objectName: "libraryReorderRow" + entry.index
                        width: entry.width
                        icon: "book"
                        label: entry.title
                        count: Number(entry.meta)
                        trailing: entry.handle
                    }
                }
            }
        }
    }

    AddDock {
        id: dock
        objectName: "libraryAddDock"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: vm.bottomInset
        width: screen.width
        visible: !vm.editing
        onTapped: vm.openAddSheet()
    }
    ManualEditBar {
        id: editBar
        objectName: "libraryEditBar"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: vm.bottomInset
        width: screen.width
        visible: vm.editing
        onCancel: vm.cancelNotebookEdit()
        onSort: (anchor) => vm.openPresetMenu(anchor)
        onDone: vm.confirmNotebookEdit()
    }

    GrainOverlay { }
}
