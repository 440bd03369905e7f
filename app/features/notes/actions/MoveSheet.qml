import QtQuick
import QtQuick.Controls
import Orvane

// The move dialog of the UiHost (MoveSheetModel): a rounded card over the window dimmed to half
// black, at most 440 wide and min(¾ of the window, 560) high, with the level's header and its
// rows. Escape and a click outside close it without a result, except while an action runs.
// Keys: Up and Down choose a row, Enter takes it, Right opens a folder, Left or Backspace go back.
Item {
    id: view

    required property MoveSheetRequest request
    readonly property MoveSheetModel sheet: request.model

    Popup {
        id: dialog
        objectName: "moveSheet"

        modal: true
        dim: true
        focus: true
        closePolicy: view.sheet.busy ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
        width: Math.min(440, view.width - 64)
        height: Math.min(0.75 * view.height, 560)
        x: Math.round((view.width - width) / 2)
        y: Math.round((view.height - height) / 2)
        padding: 0

        Overlay.modal: Rectangle {
            objectName: "moveSheetBackdrop"
            color: Qt.rgba(0, 0, 0, 0.5)
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
            NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 150; easing.type: Easing.OutCubic }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150; easing.type: Easing.InCubic }
        }

        background: Rectangle {
            radius: 22
            color: OrvaneTheme.colors.surface
        }

        contentItem: Item {
            id: card
            clip: true
            Accessible.role: Accessible.Dialog
            Accessible.name: view.sheet.header

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Left || event.key === Qt.Key_Backspace) {
                    view.sheet.back()
                } else if (event.key === Qt.Key_Right) {
                    view.sheet.open(list.currentIndex)
                } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    view.sheet.activate(list.currentIndex)
                } else if (event.key === Qt.Key_Down) {
                    list.currentIndex = Math.min(list.count - 1, list.currentIndex + 1)
                } else if (event.key === Qt.Key_Up) {
                    list.currentIndex = Math.max(0, list.currentIndex - 1)
                } else {
                    return
                }
                event.accepted = true
            }
            focus: true

            Row {
                id: header
                objectName: "moveSheetHeader"
                x: 24
                y: 10 + 14
                width: card.width - 48
                height: 24
                spacing: 0

                AbstractButton {
                    id: backButton
                    objectName: "moveSheetBack"
                    visible: view.sheet.canGoBack
                    width: 20 + 12
                    height: header.height
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "Back"
                    onClicked: view.sheet.back()
                    contentItem: Item {
                        OrvaneIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "back"
                            size: 20
                            color: OrvaneTheme.colors.muted
                        }
                    }
                    background: Item {}
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }

                Text {
                    objectName: "moveSheetTitle"
                    width: header.width - (backButton.visible ? backButton.width : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.sheet.header
                    elide: Text.ElideRight
                    font: OrvaneTheme.type.eyebrow.font
                    color: OrvaneTheme.colors.muted
                }
            }

            Text {
                objectName: "moveSheetEmptyHint"
                visible: view.sheet.emptyHint.length > 0
                anchors.top: header.bottom
                anchors.topMargin: 8 + 24
                x: 24
                width: card.width - 48
                text: view.sheet.emptyHint
                wrapMode: Text.Wrap
                font.family: OrvaneTheme.type.body.font.family
                font.pointSize: OrvaneTheme.type.body.font.pointSize
                font.italic: true
                color: OrvaneTheme.colors.muted
            }

            ListView {
                id: list
                objectName: "moveSheetList"
                anchors.top: header.bottom
                anchors.topMargin: 8
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                model: view.sheet
                clip: true
                currentIndex: -1
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: false
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                footer: Item { width: list.width; height: 24 }

                // A new level starts with nothing chosen by the keyboard.
                onCountChanged: currentIndex = -1

                delegate: AbstractButton {
                    id: row

                    required property int index
                    required property bool folder
                    required property string iconName
                    required property string title
                    required property string subtitle
                    required property bool selected
                    required property bool chevron
                    required property bool canOpen

                    objectName: "moveRow" + index
                    width: ListView.view.width
                    implicitHeight: content.implicitHeight + 30
                    focusPolicy: Qt.NoFocus
                    Accessible.name: title
                    onClicked: view.sheet.activate(index)

                    background: Rectangle {
                        color: row.hovered || row.down || row.ListView.isCurrentItem ? OrvaneTheme.hoverColor
                                                                                     : "transparent"
                    }

                    contentItem: Item {
                        id: content
                        implicitHeight: Math.max(24, texts.implicitHeight)

                        OrvaneIcon {
                            id: rowIcon
                            x: 24
                            anchors.verticalCenter: parent.verticalCenter
                            icon: row.iconName
                            size: 20
                            color: OrvaneTheme.colors.accent
                        }

                        Column {
                            id: texts
                            anchors.left: rowIcon.right
                            anchors.leftMargin: 16
                            anchors.right: trailing.left
                            anchors.rightMargin: 12
                            anchors.verticalCenter: parent.verticalCenter

                            Text {
                                objectName: "moveRowTitle"
                                width: parent.width
                                text: row.title
                                elide: Text.ElideRight
                                font: OrvaneTheme.type.title.fontAt(17)
                                color: OrvaneTheme.colors.ink
                            }
                            Text {
                                objectName: "moveRowSubtitle"
                                visible: row.subtitle.length > 0
                                width: parent.width
                                text: row.subtitle
                                elide: Text.ElideRight
                                font: OrvaneTheme.type.ui.fontAt(12.5)
                                color: OrvaneTheme.colors.muted
                            }
                        }

                        // The current-place dot, a chevron, or a folder's own chevron button.
                        Item {
                            id: trailing
                            anchors.right: parent.right
                            anchors.rightMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            width: row.folder ? (dot.visible ? 8 + 12 : 0) + 24
                                                                       : (dot.visible || row.chevron ? 18 : 0)
                            height: 24

                            Rectangle {
                                id: dot
                                objectName: "moveRowCurrent"
                                visible: row.selected
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.leftMargin: row.folder ? 0 : 5
                                width: 8
                                height: 8
                                radius: 4
                                color: OrvaneTheme.colors.accent
                            }

                            OrvaneIcon {
                                visible: !row.folder && !row.selected && row.chevron
                                anchors.centerIn: parent
                                icon: "chevron"
                                size: 18
                                color: OrvaneTheme.colors.muted
                                opacity: 0.5
                            }

                            AbstractButton {
                                id: opener
                                objectName: "moveRowOpen"
                                visible: row.folder && row.canOpen
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: 24
                                height: 36
                                focusPolicy: Qt.NoFocus
                                Accessible.name: "Open " + row.title
                                onClicked: view.sheet.open(row.index)
                                background: Rectangle {
                                    radius: 8
                                    color: opener.hovered || opener.down ? OrvaneTheme.hoverColor : "transparent"
                                }
                                contentItem: Item {
                                    OrvaneIcon {
                                        anchors.centerIn: parent
                                        icon: "chevron"
                                        size: 18
                                        color: OrvaneTheme.colors.muted
                                    }
                                }
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                            }
                        }
                    }

                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }

            // While an action runs: the card veiled, a ring turning, every tap taken.
            Rectangle {
                objectName: "moveSheetBusy"
                anchors.fill: parent
                visible: view.sheet.busy
                color: Qt.rgba(OrvaneTheme.colors.surface.r, OrvaneTheme.colors.surface.g,
                               OrvaneTheme.colors.surface.b, 0.4)

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    hoverEnabled: true
                }
                ProgressRing {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    stroke: 2
                    color: OrvaneTheme.colors.accent
                }
            }
        }

        onOpened: view.request.markShown()
        onClosed: view.request.finish()
    }

    Connections {
        target: view.request
        function onCloseRequested() { dialog.close() }
    }

    Component.onCompleted: dialog.open()
}
