import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// The first-sync merge choice: a card over the window dimmed to half black, three answer cards
// and "Confirm". It cannot be dismissed: Escape and the backdrop do nothing.
Item {
    id: view

    required property MergeChoiceRequest request

    Popup {
        id: dialog
        objectName: "mergeChoiceDialog"

        modal: true
        dim: true
        focus: true
        closePolicy: Popup.NoAutoClose
        width: Math.min(460, view.width - 48)
        x: Math.round((view.width - width) / 2)
        y: Math.max(16, Math.round((view.height - height) / 2))
        topPadding: 26
        leftPadding: 24
        rightPadding: 24
        bottomPadding: 16

        Overlay.modal: Rectangle {
            objectName: "mergeChoiceBackdrop"
            color: Qt.rgba(0, 0, 0, 0.5)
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
                objectName: "mergeChoiceTitle"
                Layout.fillWidth: true
                text: view.request.title
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.title.fontAt(20)
                lineHeight: OrvaneTheme.type.title.lineHeightAt(20, OrvaneTheme.type.title.height)
                lineHeightMode: Text.FixedHeight
                color: OrvaneTheme.colors.ink
            }

            Text {
                objectName: "mergeChoiceMessage"
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: view.request.message
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.body.fontAt(15)
                lineHeight: OrvaneTheme.type.body.lineHeightAt(15, 1.5)
                lineHeightMode: Text.FixedHeight
                color: OrvaneTheme.colors.muted
            }

            Repeater {
                model: view.request.choices

                delegate: Rectangle {
                    id: card

                    required property int index
                    required property string label
                    required property string badge
                    required property string description
                    required property bool selected

                    objectName: "mergeChoiceOption" + index
                    Layout.fillWidth: true
                    Layout.topMargin: index === 0 ? 18 : 10
                    implicitHeight: cardContent.implicitHeight + 28
                    radius: 14
                    color: selected ? OrvaneTheme.colors.accentSoft : OrvaneTheme.colors.surface
                    border.width: selected ? 1.5 : 1
                    border.color: selected ? OrvaneTheme.colors.accent : OrvaneTheme.colors.hairline
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: label
                    Accessible.checked: selected

                    RowLayout {
                        id: cardContent
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 12

                        // The radio mark: a ring, filled with a dot when selected.
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 2
                            implicitWidth: 18
                            implicitHeight: 18
                            radius: 9
                            color: "transparent"
                            border.width: 1.5
                            border.color: card.selected ? OrvaneTheme.colors.accent : OrvaneTheme.colors.muted

                            Rectangle {
                                anchors.centerIn: parent
                                width: 9
                                height: 9
                                radius: 4.5
                                visible: card.selected
                                color: OrvaneTheme.colors.accent
                            }
                        }

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4

                            RowLayout {
                                spacing: 8
                                Text {
                                    text: card.label
                                    font: OrvaneTheme.type.uiStrong.font
                                    color: OrvaneTheme.colors.ink
                                }
                                Rectangle {
                                    visible: card.badge.length > 0
                                    implicitWidth: badgeText.implicitWidth + 14
                                    implicitHeight: badgeText.implicitHeight + 4
                                    radius: height / 2
                                    color: OrvaneTheme.colors.accent
                                    Text {
                                        id: badgeText
                                        anchors.centerIn: parent
                                        text: card.badge
                                        font: OrvaneTheme.type.ui.fontAt(11)
                                        color: OrvaneTheme.colors.surface
                                    }
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: card.description
                                wrapMode: Text.Wrap
                                font: OrvaneTheme.type.body.fontAt(13)
                                lineHeight: OrvaneTheme.type.body.lineHeightAt(13, 1.4)
                                lineHeightMode: Text.FixedHeight
                                color: OrvaneTheme.colors.muted
                            }
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: view.request.choices.select(card.index)
                    }
                }
            }

            DialogButton {
                objectName: "mergeChoiceConfirm"
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 22
                primary: true
                text: view.request.confirmLabel
                onClicked: view.request.confirm()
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
