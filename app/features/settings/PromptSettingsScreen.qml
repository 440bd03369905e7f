import QtQuick
import QtQuick.Controls
import Orvane

// The model prompts (PromptSettingsModel does the work): the outline, prose and summary
// instructions in three fields, stored only by Save. Its frame is that of the settings pages,
// with Save in the header and the column across the full width.
Rectangle {
    id: screen
    objectName: "promptSettingsScreen"

    /// Shown inside the settings pane rather than as a route.
    property bool inPane: false

    color: inPane ? "transparent" : OrvaneTheme.colors.background

    PromptSettingsModel {
        id: vm
        inPane: screen.inPane
    }

    Item {
        id: column
        y: !screen.inPane && screen.StackView.view ? screen.StackView.view.pageTopInset : 0
        width: screen.width
        height: screen.height - y

        Item {
            id: header
            width: parent.width
            height: 56

            ReadingPaneIconButton {
                id: back
                objectName: "promptsBack"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                iconName: "back"
                label: "Back"
                onClicked: vm.back()
            }
            Text {
                anchors.left: back.right
                anchors.leftMargin: 6
                anchors.right: save.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Model prompts"
                elide: Text.ElideRight
                maximumLineCount: 1
                font: OrvaneTheme.type.title.fontAt(18)
                color: OrvaneTheme.colors.ink
                Accessible.role: Accessible.Heading
            }
            AbstractButton {
                id: save
                objectName: "promptsSave"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 12
                rightPadding: 12
                topPadding: 8
                bottomPadding: 8
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                Accessible.name: "Save"
                contentItem: Text {
                    text: "Save"
                    font: OrvaneTheme.type.uiStrong.fontAt(15)
                    color: OrvaneTheme.colors.accent
                }
                background: Rectangle {
                    radius: 10
                    color: save.hovered || save.down ? OrvaneTheme.hoverColor : "transparent"
                    border.width: save.visualFocus ? 2 : 0
                    border.color: OrvaneTheme.colors.accent
                }
                onClicked: vm.save()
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
                objectName: "promptsList"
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
                    spacing: 28

                    Text {
                        width: parent.width
                        text: "These instructions steer the on-device AI. The transcript is added automatically after your instruction, so you only edit the guidance. Leave blank to use the default."
                        wrapMode: Text.Wrap
                        font: OrvaneTheme.type.body.fontAt(14)
                        lineHeight: OrvaneTheme.type.body.lineHeightAt(14, 1.5)
                        lineHeightMode: Text.FixedHeight
                        color: OrvaneTheme.colors.muted
                    }
                    PromptSection {
                        objectName: "outline"
                        label: "OUTLINE"
                        description: "Structures a transcript into headings, paragraphs and lists."
                        text: vm.outlineText
                        onEdited: (text) => vm.setText(0, text)
                        onResetRequested: vm.resetToDefault(0)
                    }
                    PromptSection {
                        objectName: "prose"
                        label: "PROSE"
                        description: "Cleans a transcript into faithful, well-formed prose."
                        text: vm.proseText
                        onEdited: (text) => vm.setText(1, text)
                        onResetRequested: vm.resetToDefault(1)
                    }
                    PromptSection {
                        objectName: "summary"
                        label: "SUMMARY"
                        description: "Writes the title and bullet summary from the shaped note."
                        text: vm.summaryText
                        onEdited: (text) => vm.setText(2, text)
                        onResetRequested: vm.resetToDefault(2)
                    }
                }
            }
        }
    }

    GrainOverlay {
        visible: !screen.inPane
    }
}
