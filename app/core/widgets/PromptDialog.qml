import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// The confirm, info and name dialogs of the UiHost: a card over the window dimmed to half black.
// Escape and a click on the backdrop close it without an answer.
Item {
    id: view

    required property DialogRequest request

    Popup {
        id: dialog
        objectName: "promptDialog"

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
        bottomPadding: 16

        Overlay.modal: Rectangle {
            objectName: "promptBackdrop"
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
            spacing: 0
            Accessible.role: Accessible.Dialog
            Accessible.name: view.request.title

            Text {
                objectName: "promptTitle"
                Layout.fillWidth: true
                text: view.request.title
                visible: text.length > 0
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.title.fontAt(20)
                lineHeight: OrvaneTheme.type.title.lineHeightAt(20, OrvaneTheme.type.title.height)
                lineHeightMode: Text.FixedHeight
                color: OrvaneTheme.colors.ink
            }

            Text {
                objectName: "promptMessage"
                Layout.fillWidth: true
                Layout.topMargin: 12
                visible: !view.request.naming
                text: view.request.message
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.body.fontAt(15)
                lineHeight: OrvaneTheme.type.body.lineHeightAt(15, 1.5)
                lineHeightMode: Text.FixedHeight
                color: OrvaneTheme.colors.muted
            }

            TextField {
                id: field
                objectName: "promptNameField"
                Layout.fillWidth: true
                Layout.topMargin: 16
                visible: view.request.naming
                focus: view.request.naming
                leftPadding: 0
                rightPadding: 0
                topPadding: 8
                bottomPadding: 8
                font: OrvaneTheme.type.body.fontAt(17)
                color: OrvaneTheme.colors.ink
                selectionColor: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                        OrvaneTheme.colors.accent.b, 0.3)
                selectedTextColor: OrvaneTheme.colors.ink
                Accessible.name: view.request.hint

                background: Item {
                    implicitHeight: 40
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: field.activeFocus ? 1.5 : 1
                        color: field.activeFocus ? OrvaneTheme.colors.accent : OrvaneTheme.colors.hairline
                    }
                }

                cursorDelegate: Rectangle {
                    width: 2
                    color: OrvaneTheme.colors.accent
                    visible: field.cursorVisible
                    SequentialAnimation on opacity {
                        running: field.cursorVisible
                        loops: Animation.Infinite
                        PropertyAction { value: 1 }
                        PauseAnimation { duration: 530 }
                        PropertyAction { value: 0 }
                        PauseAnimation { duration: 530 }
                    }
                }

                // The hint in the reading face, fainter than the text.
                Text {
                    objectName: "promptNameHint"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: field.length === 0 && field.preeditText.length === 0
                    text: view.request.hint
                    font: OrvaneTheme.type.body.font
                    color: OrvaneTheme.colors.muted
                    opacity: 0.6
                }

                Component.onCompleted: {
                    text = view.request.initialText
                    cursorPosition = length
                }
                onAccepted: view.request.submit(text)
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 22
                spacing: 8

                DialogButton {
                    objectName: "promptCancel"
                    visible: view.request.cancelLabel.length > 0
                    text: view.request.cancelLabel
                    onClicked: view.request.cancel()
                }
                DialogButton {
                    objectName: "promptConfirm"
                    primary: true
                    text: view.request.confirmLabel
                    fill: view.request.destructive ? OrvaneTheme.destructiveColor : OrvaneTheme.colors.accent
                    onClicked: view.request.naming ? view.request.submit(field.text) : view.request.confirm()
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
