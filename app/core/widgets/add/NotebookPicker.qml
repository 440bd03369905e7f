import QtQuick
import QtQuick.Controls
import Orvane

// "Add to notebook": the notebook picker of the add sheet on the UiHost, a card over the window
// dimmed to half black with one row per notebook. A tap answers that notebook; Escape and a click
// outside close it without an answer.
Item {
    id: view

    required property NotebookPickerRequest request

    Popup {
        id: dialog
        objectName: "notebookPicker"

        modal: true
        dim: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: Math.min(440, view.width - 64)
        height: Math.min(implicitHeight, view.height - 64)
        x: Math.round((view.width - width) / 2)
        y: Math.round((view.height - height) / 2)
        padding: 0
        topPadding: 24
        bottomPadding: 12

        Overlay.modal: Rectangle {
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

        contentItem: Column {
            Accessible.role: Accessible.Dialog
            Accessible.name: title.text

            Text {
                id: title
                objectName: "notebookPickerTitle"
                x: 24
                width: parent.width - 48
                text: "Add to notebook"
                elide: Text.ElideRight
                font: OrvaneTheme.type.title.fontAt(20)
                color: OrvaneTheme.colors.ink
                bottomPadding: 12
            }

            ListView {
                id: list
                width: parent.width
                height: Math.min(contentHeight, view.height - 64 - 24 - 12 - title.height)
                model: view.request.notebooks
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                delegate: AbstractButton {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "notebookPickerRow" + index
                    width: ListView.view.width
                    implicitHeight: 24 + 2 * 14
                    focusPolicy: Qt.NoFocus
                    Accessible.name: modelData.name
                    onClicked: view.request.pick(modelData.id)

                    background: Rectangle {
                        color: row.hovered || row.down ? OrvaneTheme.hoverColor : "transparent"
                    }
                    contentItem: Item {
                        OrvaneIcon {
                            id: icon
                            x: 24
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "book"
                            size: 20
                            color: OrvaneTheme.colors.accent
                        }
                        Text {
                            anchors.left: icon.right
                            anchors.leftMargin: 16
                            anchors.right: parent.right
                            anchors.rightMargin: 24
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.name
                            elide: Text.ElideRight
                            font: OrvaneTheme.type.title.fontAt(17)
                            color: OrvaneTheme.colors.ink
                        }
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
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
