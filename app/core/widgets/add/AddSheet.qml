import QtQuick
import QtQuick.Controls
import Orvane

// The add sheet of the UiHost (AddSheetController): a panel rising from the bottom of the window,
// which is dimmed to half black, with a grab handle and two pages stacked in the same place. The
// first page fades out before the Import page fades in (and back), over 260 ms. Escape or a
// click outside goes back from the Import page, and closes the sheet from the first page.
Item {
    id: view

    required property AddSheetRequest request
    readonly property AddSheetController sheet: request.sheet

    // 0: the first page, 1: the Import page; runs between the two over 260 ms.
    property real progress: 0
    // Ease in and out, as the page change runs.
    function ease(t) {
        const c = Math.max(0, Math.min(1, t))
        return c * c * (3 - 2 * c)
    }
    readonly property real topOpacity: 1 - ease(progress / 0.55)
    readonly property real importOpacity: ease((progress - 0.45) / 0.55)

    NumberAnimation {
        id: pageChange
        target: view
        property: "progress"
        easing.type: Easing.Linear
    }
    Connections {
        target: view.sheet
        function onPageChanged() {
            pageChange.stop()
            pageChange.to = view.sheet.page
            pageChange.duration = 260 * Math.abs(view.sheet.page - view.progress)
            pageChange.start()
        }
    }

    // Shown: 1, hidden: 0; drives the backdrop and the panel's rise.
    property real shown: 0
    NumberAnimation {
        id: entrance
        target: view
        property: "shown"
        to: 1
        duration: 220
        easing.type: Easing.OutCubic
        onFinished: view.request.markShown()
    }
    NumberAnimation {
        id: exit
        target: view
        property: "shown"
        to: 0
        duration: 180
        easing.type: Easing.InCubic
        onFinished: view.request.finish()
    }
    Connections {
        target: view.request
        function onCloseRequested() {
            entrance.stop()
            exit.start()
        }
    }

    Rectangle {
        id: backdrop
        objectName: "addSheetBackdrop"
        anchors.fill: parent
        color: "black"
        opacity: 0.5 * view.shown

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            enabled: !view.request.closing
            onPressed: view.request.requestClose()
            onWheel: wheel => wheel.accepted = true
        }
    }

    Item {
        id: panel
        objectName: "addSheet"

        width: Math.min(view.width, 640)
        height: Math.min(content.implicitHeight, view.height - 24)
        x: Math.round((view.width - width) / 2)
        y: view.height - height * view.shown

        focus: true
        Keys.onEscapePressed: view.request.requestClose()
        Keys.onBackPressed: view.request.requestClose()
        Accessible.role: Accessible.Dialog
        Accessible.name: "Add"

        SoftShadow {
            anchors.fill: parent
            radius: 24
            blur: 44
            offsetY: -12
            color: Qt.rgba(0, 0, 0, 0.45)
        }
        // Rounded at the top only: the lower corners run on past the window's edge.
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -24
            radius: 24
            color: OrvaneTheme.colors.surface
        }
        // Takes the clicks the rows leave, so they do not reach the backdrop.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        Flickable {
            id: scroller
            anchors.fill: parent
            contentHeight: content.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: content
                width: scroller.width

                Item {
                    width: parent.width
                    height: 4 + 2 * 10

                    Rectangle {
                        objectName: "addSheetHandle"
                        anchors.centerIn: parent
                        width: 38
                        height: 4
                        radius: 2
                        color: OrvaneTheme.colors.hairline
                    }
                }

                // The two pages in one place: the sheet is as tall as the taller one.
                Item {
                    width: parent.width
                    height: Math.max(topPage.implicitHeight, importPage.implicitHeight)

                    Column {
                        id: topPage
                        objectName: "addSheetTopPage"
                        width: parent.width
                        opacity: view.topOpacity
                        enabled: opacity >= 0.5
                        visible: opacity > 0

                        Repeater {
                            model: view.sheet.topEntries
                            delegate: AddSheetRow {
                                required property var modelData
                                required property int index
                                width: topPage.width
                                entry: modelData
                                first: index === 0
                                onActivated: view.sheet.activate(modelData.key)
                            }
                        }
                    }

                    Column {
                        id: importPage
                        objectName: "addSheetImportPage"
                        width: parent.width
                        opacity: view.importOpacity
                        enabled: opacity >= 0.5
                        visible: opacity > 0

                        // The Import header: back, then the page's title.
                        Item {
                            width: parent.width
                            height: 24 + 2 * 14

                            AbstractButton {
                                id: back
                                objectName: "addSheetBack"
                                x: 24 - 8
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20 + 16
                                height: 36
                                focusPolicy: Qt.NoFocus
                                Accessible.name: "Back"
                                onClicked: view.sheet.backToTop()
                                background: Rectangle {
                                    radius: 10
                                    color: back.hovered || back.down ? OrvaneTheme.hoverColor : "transparent"
                                }
                                contentItem: Item {
                                    OrvaneIcon {
                                        anchors.centerIn: parent
                                        icon: "back"
                                        size: 20
                                        color: OrvaneTheme.colors.ink
                                    }
                                }
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                            }
                            Text {
                                objectName: "addSheetImportTitle"
                                anchors.left: back.right
                                anchors.leftMargin: 4
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Import"
                                font: OrvaneTheme.type.title.fontAt(17)
                                color: OrvaneTheme.colors.ink
                            }
                        }

                        Repeater {
                            model: view.sheet.importEntries
                            delegate: AddSheetRow {
                                required property var modelData
                                required property int index
                                width: importPage.width
                                entry: modelData
                                first: false
                                onActivated: view.sheet.activate(modelData.key)
                            }
                        }
                    }
                }

                // Room for the player and capture bars below the entries.
                Item {
                    width: parent.width
                    height: view.sheet.bottomInset + 16
                }
            }
        }
    }

    Component.onCompleted: {
        panel.forceActiveFocus()
        entrance.start()
    }
}
