import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// The feedback page (FeedbackModel does the work): a category, the message and the diagnostic
// log to attach, sent with Send in the header. Its frame is that of the settings pages with Send
// at the header's right end.
Rectangle {
    id: screen
    objectName: "feedbackScreen"

    /// Shown inside the settings pane rather than as a route.
    property bool inPane: false

    color: inPane ? "transparent" : OrvaneTheme.colors.background

    FeedbackModel {
        id: vm
        inPane: screen.inPane
    }

    Item {
        id: column
        y: !screen.inPane && screen.StackView.view ? screen.StackView.view.pageTopInset : 0
        width: Math.min(800, screen.width)
        height: screen.height - y

        Item {
            id: header
            width: parent.width
            height: 56

            ReadingPaneIconButton {
                id: back
                objectName: "feedbackBack"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                iconName: "back"
                label: "Back"
                onClicked: vm.back()
            }
            Text {
                anchors.left: back.right
                anchors.leftMargin: 6
                anchors.right: send.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Send feedback"
                elide: Text.ElideRight
                maximumLineCount: 1
                font: OrvaneTheme.type.title.fontAt(18)
                color: OrvaneTheme.colors.ink
                Accessible.role: Accessible.Heading
            }
            AbstractButton {
                id: send
                objectName: "feedbackSend"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                enabled: vm.canSend
                leftPadding: 12
                rightPadding: 12
                topPadding: 8
                bottomPadding: 8
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                Accessible.name: "Send"
                contentItem: Text {
                    text: "Send"
                    font: OrvaneTheme.type.uiStrong.fontAt(15)
                    color: send.enabled ? OrvaneTheme.colors.accent : OrvaneTheme.colors.muted
                }
                background: Rectangle {
                    radius: 10
                    color: send.enabled && (send.hovered || send.down) ? OrvaneTheme.hoverColor : "transparent"
                    border.width: send.visualFocus ? 2 : 0
                    border.color: OrvaneTheme.colors.accent
                }
                onClicked: vm.send()
            }
        }

        TopScrollFade {
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            flickable: flick
            color: OrvaneTheme.colors.background

            Flickable {
                id: flick
                objectName: "feedbackList"
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: body.implicitHeight + 36
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: body
                    x: 24
                    y: 8
                    width: flick.width - 48
                    spacing: 10

                    Text {
                        width: parent.width
                        bottomPadding: 14
                        text: "Found a bug or have an idea? We\u2019d love to hear from you. We may follow up at your account email."
                        wrapMode: Text.Wrap
                        font: OrvaneTheme.type.body.fontAt(14)
                        lineHeight: OrvaneTheme.type.body.lineHeightAt(14, 1.5)
                        lineHeightMode: Text.FixedHeight
                        color: OrvaneTheme.colors.muted
                    }
                    Text {
                        text: "CATEGORY"
                        font: OrvaneTheme.type.eyebrow.font
                        color: OrvaneTheme.colors.muted
                        Accessible.role: Accessible.Heading
                    }
                    OrvaneSegmented {
                        objectName: "feedbackCategory"
                        labels: ["Bug", "Idea", "Other"]
                        selected: vm.category
                        onChanged: (index) => vm.setCategory(index)
                    }
                    Text {
                        topPadding: 14
                        text: "MESSAGE"
                        font: OrvaneTheme.type.eyebrow.font
                        color: OrvaneTheme.colors.muted
                        Accessible.role: Accessible.Heading
                    }
                    TextArea {
                        id: field
                        objectName: "feedbackMessage"
                        width: parent.width
                        topPadding: 12
                        bottomPadding: 12
                        leftPadding: 14
                        rightPadding: 14
                        // At least six lines tall; it grows with its text.
                        height: Math.max(implicitHeight,
                                         topPadding + bottomPadding + 6 * OrvaneTheme.type.body.lineHeightAt(15, 1.5))
                        enabled: !vm.sending
                        text: vm.message
                        placeholderText: "What\u2019s on your mind?"
                        placeholderTextColor: OrvaneTheme.colors.muted
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: OrvaneTheme.type.body.fontAt(15)
                        color: OrvaneTheme.colors.ink
                        selectByMouse: true
                        selectionColor: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                                OrvaneTheme.colors.accent.b, 0.3)
                        selectedTextColor: OrvaneTheme.colors.ink
                        Accessible.name: "Message"
                        // The model holds at most 4000 characters; a longer paste is cut back here.
                        onTextChanged: {
                            vm.setMessage(text)
                            if (text !== vm.message)
                                text = vm.message
                        }

                        background: Rectangle {
                            radius: 12
                            color: OrvaneTheme.colors.surface
                            border.width: field.activeFocus ? 1.5 : 1
                            border.color: field.activeFocus ? OrvaneTheme.colors.accent : OrvaneTheme.colors.hairline
                        }
                        cursorDelegate: Rectangle {
                            width: 2
                            color: OrvaneTheme.colors.accent
                            visible: field.cursorVisible
                        }
                    }
                    Text {
                        objectName: "feedbackCounter"
                        anchors.right: parent.right
                        text: vm.counterText
                        font: OrvaneTheme.type.ui.fontAt(12)
                        color: OrvaneTheme.colors.muted
                    }
                    RowLayout {
                        width: parent.width
                        spacing: 10

                        AbstractButton {
                            id: tick
                            objectName: "feedbackAttachLog"
                            implicitWidth: 22
                            implicitHeight: 22
                            focusPolicy: Qt.StrongFocus
                            checkable: false
                            Accessible.role: Accessible.CheckBox
                            Accessible.name: "Attach diagnostic log"
                            Accessible.checked: vm.attachLog
                            contentItem: Item {
                                OrvaneIcon {
                                    anchors.centerIn: parent
                                    visible: vm.attachLog
                                    icon: "check"
                                    size: 16
                                    color: OrvaneTheme.colors.surface
                                }
                            }
                            background: Rectangle {
                                radius: 6
                                color: vm.attachLog ? OrvaneTheme.colors.accent : "transparent"
                                border.width: 1.5
                                border.color: vm.attachLog ? OrvaneTheme.colors.accent : OrvaneTheme.colors.muted
                                Rectangle {
                                    anchors.fill: parent
                                    anchors.margins: -3
                                    radius: 9
                                    color: "transparent"
                                    visible: tick.visualFocus
                                    border.width: 2
                                    border.color: OrvaneTheme.colors.accent
                                }
                            }
                            onClicked: vm.toggleAttachLog()
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "Attach diagnostic log"
                            font: OrvaneTheme.type.ui.font
                            color: OrvaneTheme.colors.ink
                            TapHandler {
                                onTapped: vm.toggleAttachLog()
                            }
                        }
                        AbstractButton {
                            id: view
                            objectName: "feedbackViewLog"
                            leftPadding: 8
                            rightPadding: 8
                            topPadding: 4
                            bottomPadding: 4
                            focusPolicy: Qt.StrongFocus
                            hoverEnabled: true
                            Accessible.name: "View"
                            contentItem: Text {
                                text: "View"
                                font: OrvaneTheme.type.ui.font
                                color: OrvaneTheme.colors.accent
                            }
                            background: Rectangle {
                                radius: 6
                                color: view.hovered || view.down ? OrvaneTheme.hoverColor : "transparent"
                                border.width: view.visualFocus ? 2 : 0
                                border.color: OrvaneTheme.colors.accent
                            }
                            onClicked: vm.viewLog()
                        }
                    }
                }
            }
        }
    }

    Popup {
        id: logDialog
        objectName: "feedbackLogDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: vm.logShown
        padding: 24
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: vm.closeLog()
        Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.5)
        }
        background: Rectangle {
            radius: 16
            color: OrvaneTheme.colors.surface
        }
        contentItem: ColumnLayout {
            spacing: 16

            Text {
                text: "Diagnostic log"
                font: OrvaneTheme.type.title.fontAt(17)
                color: OrvaneTheme.colors.ink
                Accessible.role: Accessible.Heading
            }
            ScrollView {
                id: logScroll
                Layout.preferredWidth: Math.min(520, screen.width - 96)
                Layout.preferredHeight: Math.min(logText.implicitHeight, Math.max(120, screen.height - 240))
                clip: true

                TextEdit {
                    id: logText
                    objectName: "feedbackLogText"
                    width: logScroll.availableWidth
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: vm.logText
                    font.family: "monospace"
                    font.pointSize: OrvaneTheme.type.mono.fontAt(11.5).pointSize
                    color: OrvaneTheme.colors.ink
                    selectionColor: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                            OrvaneTheme.colors.accent.b, 0.3)
                    selectedTextColor: OrvaneTheme.colors.ink
                }
            }
            AbstractButton {
                id: closeLog
                objectName: "feedbackLogClose"
                Layout.alignment: Qt.AlignRight
                leftPadding: 12
                rightPadding: 12
                topPadding: 6
                bottomPadding: 6
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                Accessible.name: "Close"
                contentItem: Text {
                    text: "Close"
                    font: OrvaneTheme.type.ui.font
                    color: OrvaneTheme.colors.accent
                }
                background: Rectangle {
                    radius: 8
                    color: closeLog.hovered || closeLog.down ? OrvaneTheme.hoverColor : "transparent"
                    border.width: closeLog.visualFocus ? 2 : 0
                    border.color: OrvaneTheme.colors.accent
                }
                onClicked: vm.closeLog()
            }
        }
    }

    GrainOverlay {
        visible: !screen.inPane
    }
}
