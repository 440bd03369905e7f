import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// The export dialog of the UiHost (ExportDialogModel): a card at most 440 wide over the window
// dimmed to half black, with the format ("Files" | "Archive") and the line that explains it, for
// notebooks a list to tick, and the export button. Escape and a click outside cancel the export.
// Keys: Up and Down move through the notebooks, Space ticks one, Enter exports.
Item {
    id: view

    required property ExportDialogRequest request
    readonly property ExportDialogModel sheet: request.model

    Popup {
        id: dialog
        objectName: "exportDialog"

        modal: true
        dim: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: Math.min(440, view.width - 64)
        x: Math.round((view.width - width) / 2)
        y: Math.round((view.height - height) / 2)
        topPadding: 26
        leftPadding: 24
        rightPadding: 24
        bottomPadding: 20

        Overlay.modal: Rectangle {
            objectName: "exportBackdrop"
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

        contentItem: ColumnLayout {
            id: card
            spacing: 0
            focus: true
            Accessible.role: Accessible.Dialog
            Accessible.name: view.sheet.title

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    view.sheet.confirm()
                } else if (event.key === Qt.Key_Space && view.sheet.picksNotebooks) {
                    view.sheet.toggle(list.currentIndex)
                } else if (event.key === Qt.Key_Down && view.sheet.picksNotebooks) {
                    list.currentIndex = Math.min(list.count - 1, list.currentIndex + 1)
                } else if (event.key === Qt.Key_Up && view.sheet.picksNotebooks) {
                    list.currentIndex = Math.max(0, list.currentIndex - 1)
                } else {
                    return
                }
                event.accepted = true
            }

            Text {
                objectName: "exportTitle"
                Layout.fillWidth: true
                text: view.sheet.title
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.title.fontAt(20)
                color: OrvaneTheme.colors.ink
            }

            Text {
                objectName: "exportSubtitle"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: view.sheet.subtitle.length > 0
                text: view.sheet.subtitle
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.body.fontAt(15)
                color: OrvaneTheme.colors.muted
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 20
                spacing: 12

                Text {
                    Layout.fillWidth: true
                    text: "Format"
                    font: OrvaneTheme.type.uiStrong.font
                    color: OrvaneTheme.colors.ink
                }
                OrvaneSegmented {
                    objectName: "exportFormat"
                    labels: ["Files", "Archive"]
                    selected: view.sheet.archive ? 1 : 0
                    onChanged: index => view.sheet.chooseFormat(index)
                }
            }

            Text {
                objectName: "exportDescription"
                Layout.fillWidth: true
                Layout.topMargin: 10
                text: view.sheet.description
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.bodySmall.font
                color: OrvaneTheme.colors.muted
            }

            ListView {
                id: list
                objectName: "exportNotebooks"
                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.preferredHeight: Math.min(contentHeight, 320)
                visible: view.sheet.picksNotebooks
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: view.sheet.picksNotebooks ? view.sheet : null
                currentIndex: 0
                highlightFollowsCurrentItem: true
                ScrollBar.vertical: ScrollBar { }

                delegate: AbstractButton {
                    id: row
                    required property int index
                    required property string name
                    required property int count
                    required property bool selected

                    width: ListView.view.width
                    height: 48
                    focusPolicy: Qt.NoFocus
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: name
                    Accessible.checked: selected
                    onClicked: view.sheet.toggle(index)

                    background: Rectangle {
                        radius: 10
                        color: row.ListView.isCurrentItem && card.activeFocus
                               ? Qt.rgba(OrvaneTheme.colors.ink.r, OrvaneTheme.colors.ink.g, OrvaneTheme.colors.ink.b, 0.05)
                               : "transparent"
                    }

                    contentItem: RowLayout {
                        spacing: 12

                        Rectangle {
                            objectName: "exportTick"
                            Layout.leftMargin: 4
                            implicitWidth: 20
                            implicitHeight: 20
                            radius: 6
                            color: row.selected ? OrvaneTheme.colors.accent : "transparent"
                            border.width: row.selected ? 0 : 1.5
                            border.color: OrvaneTheme.colors.hairline

                            OrvaneIcon {
                                anchors.centerIn: parent
                                visible: row.selected
                                icon: "check"
                                size: 14
                                color: OrvaneTheme.colors.surface
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: row.name
                            elide: Text.ElideRight
                            font: OrvaneTheme.type.ui.font
                            color: OrvaneTheme.colors.ink
                        }
                        Text {
                            Layout.rightMargin: 4
                            text: row.count
                            font: OrvaneTheme.type.mono.font
                            color: OrvaneTheme.colors.muted
                        }
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }

            DialogButton {
                objectName: "exportButton"
                Layout.fillWidth: true
                Layout.topMargin: 20
                primary: true
                text: view.sheet.buttonText
                opacity: view.sheet.canExport ? 1 : 0.5
                onClicked: view.sheet.confirm()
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
