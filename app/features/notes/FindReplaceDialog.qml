import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// The find-and-replace dialog of the UiHost (FindReplaceModel): a card over the window dimmed to
// half black, at most 440 wide. The count line follows the "Find" field as it changes; "Replace"
// and Enter in "Replace with" work only while there is a match. Escape and a click on the
// backdrop close it without an answer.
Item {
    id: view

    required property FindReplaceRequest request
    readonly property FindReplaceModel model: request.model

    Popup {
        id: dialog
        objectName: "findReplaceDialog"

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
            Accessible.name: "Find and replace"

            Text {
                Layout.fillWidth: true
                text: "Find and replace"
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.title.fontAt(20)
                color: OrvaneTheme.colors.ink
            }

            Text {
                Layout.fillWidth: true
                Layout.topMargin: 6
                text: "Replaces every match in this note, including the summary and the transcript."
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.ui.font
                lineHeight: OrvaneTheme.type.ui.lineHeightAt(OrvaneTheme.type.ui.baseSize, 1.4)
                lineHeightMode: Text.FixedHeight
                color: OrvaneTheme.colors.muted
            }

            FindReplaceField {
                id: findField
                objectName: "findReplaceFind"
                Layout.fillWidth: true
                Layout.topMargin: 16
                hint: "Find"
                focus: true
                onTextChanged: view.model.findText = text
            }

            FindReplaceField {
                objectName: "findReplaceWith"
                Layout.fillWidth: true
                Layout.topMargin: 12
                hint: "Replace with"
                onTextChanged: view.model.replaceText = text
                onAccepted: view.model.submit()
            }

            Text {
                objectName: "findReplaceCount"
                Layout.fillWidth: true
                Layout.topMargin: 14
                // An empty line keeps its height.
                text: view.model.countLine.length > 0 ? view.model.countLine : " "
                font: OrvaneTheme.type.mono.font
                color: view.model.count > 0 ? OrvaneTheme.colors.accent : OrvaneTheme.colors.muted
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 16
                spacing: 8

                DialogButton {
                    objectName: "findReplaceCancel"
                    text: "Cancel"
                    onClicked: view.request.cancel()
                }
                DialogButton {
                    objectName: "findReplaceConfirm"
                    primary: true
                    text: view.model.confirmLabel
                    enabled: view.model.canReplace
                    fill: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                  OrvaneTheme.colors.accent.b, view.model.canReplace ? 1 : 0.3)
                    onClicked: view.model.submit()
                }
            }
        }

        onOpened: {
            findField.forceActiveFocus()
            view.request.markShown()
        }
        onClosed: view.request.finish()
    }

    Connections {
        target: view.request
        function onCloseRequested() { dialog.close() }
    }

    Component.onCompleted: dialog.open()
}
