import QtQuick
import QtQuick.Controls
import Orvane

// The format bar under the editor's body while the body has the focus: bold, italic, heading,
// bullet, quote and the image button spread over the width, a divider and the formatting help;
// under them room for the bars that float over the bottom edge.
Rectangle {
    id: bar
    objectName: "editorFormatBar"

    required property EditorController controller

    implicitHeight: 1 + row.height + controller.bottomInset
    color: OrvaneTheme.colors.surface

    Rectangle {
        width: parent.width
        height: 1
        color: OrvaneTheme.colors.hairline
    }

    Item {
        id: row
        y: 1
        width: parent.width
        height: 48

        Row {
            id: formats
            anchors.left: parent.left
            anchors.right: divider.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            readonly property real slot: width / 6

            EditorFormatButton {
                objectName: "formatBold"
                width: formats.slot
                label: "Bold"
                onClicked: bar.controller.applyFormat(0)
                contentItem: Text {
                    text: "B"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: OrvaneTheme.type.title.family
                    font.pointSize: OrvaneTheme.type.title.fontAt(18).pointSize
                    font.weight: 700
                    color: OrvaneTheme.colors.ink
                }
            }
            EditorFormatButton {
                objectName: "formatItalic"
                width: formats.slot
                label: "Italic"
                onClicked: bar.controller.applyFormat(1)
                contentItem: Text {
                    text: "I"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: OrvaneTheme.type.title.family
                    font.pointSize: OrvaneTheme.type.title.fontAt(18).pointSize
                    font.weight: 500
                    font.italic: true
                    color: OrvaneTheme.colors.ink
                }
            }
            EditorFormatButton {
                objectName: "formatHeading"
                width: formats.slot
                label: "Heading"
                onClicked: bar.controller.applyFormat(2)
                contentItem: Text {
                    text: "H"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: OrvaneTheme.type.title.family
                    font.pointSize: OrvaneTheme.type.title.fontAt(18).pointSize
                    font.weight: 500
                    color: OrvaneTheme.colors.ink
                }
            }
            EditorFormatButton {
                objectName: "formatBullet"
                width: formats.slot
                label: "Bullet list"
                onClicked: bar.controller.applyFormat(3)
                contentItem: Item {
                    OrvaneIcon {
                        anchors.centerIn: parent
                        icon: "bulletList"
                        size: 20
                        color: OrvaneTheme.colors.ink
                    }
                }
            }
            EditorFormatButton {
                objectName: "formatQuote"
                width: formats.slot
                label: "Quote"
                onClicked: bar.controller.applyFormat(4)
                contentItem: Item {
                    OrvaneIcon {
                        anchors.centerIn: parent
                        icon: "quote"
                        size: 20
                        color: OrvaneTheme.colors.ink
                    }
                }
            }
            EditorFormatButton {
                objectName: "formatImage"
                width: formats.slot
                label: "Insert image"
                showTooltip: true
                enabled: !bar.controller.addingImage
                onClicked: bar.controller.insertImage()
                contentItem: Item {
                    OrvaneIcon {
                        anchors.centerIn: parent
                        visible: !bar.controller.addingImage
                        icon: "image"
                        size: 20
                        color: OrvaneTheme.colors.ink
                    }
                    ProgressRing {
                        anchors.centerIn: parent
                        visible: bar.controller.addingImage
                        width: 20
                        height: 20
                        stroke: 2
                        color: OrvaneTheme.colors.muted
                    }
                }
            }
        }

        Rectangle {
            id: divider
            anchors.right: help.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 22
            color: OrvaneTheme.colors.hairline
        }

        EditorFormatButton {
            id: help
            objectName: "formatHelp"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            label: "Formatting help"
            onClicked: bar.controller.showFormattingHelp()
            contentItem: Item {
                OrvaneIcon {
                    anchors.centerIn: parent
                    icon: "help"
                    size: 20
                    color: OrvaneTheme.colors.muted
                }
            }
        }
    }
}
