import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// The layer under the boot splash: the prompt "Can't unlock your notes library" while the store's
// opening waits for an answer, or the text of a store that failed to open. Nothing otherwise.
Item {
    id: gate
    objectName: "dbRecoveryGate"

    visible: model.promptShowing || model.openFailed

    DbRecoveryGateModel {
        id: model
    }

    // The prompt and the failure share one page: a centred column at most 520 wide.
    component GatePage: Rectangle {
        id: page

        property string title
        property var paragraphs: []
        property bool offerContinue: false

        color: OrvaneTheme.colors.background

        // Takes every click that the page itself does not use.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: (wheel) => wheel.accepted = false
        }

        Flickable {
            id: scroller
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, column.implicitHeight + 48)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            ColumnLayout {
                id: column
                width: Math.min(520, scroller.width - 64)
                x: Math.round((scroller.width - width) / 2)
                y: Math.max(24, Math.round((scroller.height - implicitHeight) / 2))
                spacing: 0

                Text {
                    objectName: page.objectName + "Title"
                    Layout.fillWidth: true
                    text: page.title
                    wrapMode: Text.Wrap
                    font: OrvaneTheme.type.body.fontAt(22)
                    color: OrvaneTheme.colors.ink
                    Accessible.role: Accessible.Heading
                }

                Repeater {
                    model: page.paragraphs

                    Text {
                        required property string modelData
                        required property int index

                        objectName: page.objectName + "Paragraph" + index
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        text: modelData
                        wrapMode: Text.Wrap
                        font: OrvaneTheme.type.body.fontAt(15)
                        lineHeightMode: Text.FixedHeight
                        lineHeight: OrvaneTheme.type.body.lineHeightAt(15, 1.55)
                        color: OrvaneTheme.colors.muted
                    }
                }

                RowLayout {
                    Layout.topMargin: 26
                    Layout.alignment: Qt.AlignRight
                    spacing: 8

                    DialogButton {
                        objectName: page.objectName + "Continue"
                        visible: page.offerContinue
                        text: model.continueLabel
                        textColor: OrvaneTheme.destructiveColor
                        onClicked: model.continueWithEmptyLibrary()
                    }
                    DialogButton {
                        objectName: page.objectName + "Close"
                        primary: true
                        text: model.closeLabel
                        onClicked: model.closeApp()
                    }
                }
            }
        }
    }

    GatePage {
        objectName: "dbRecoveryPrompt"
        anchors.fill: parent
        visible: model.promptShowing
        title: model.promptTitle
        paragraphs: model.promptParagraphs
        offerContinue: true
    }

    GatePage {
        objectName: "storeOpenFailure"
        anchors.fill: parent
        visible: !model.promptShowing && model.openFailed
        title: model.failureTitle
        paragraphs: [model.failureText]
    }
}
