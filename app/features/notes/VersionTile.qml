import QtQuick
import QtQuick.Controls
import Orvane

// One saved version in the history list: when it was taken and its style, its title when that is
// not the note's own, and the first words of its body; a chevron at the end.
AbstractButton {
    id: tile

    required property string stamp
    required property string styleLabel
    required property string title
    required property bool showTitle
    required property string preview

    implicitHeight: column.implicitHeight + 28
    focusPolicy: Qt.StrongFocus
    Accessible.name: stamp + ", " + styleLabel

    background: Rectangle {
        radius: 14
        color: tile.hovered || tile.down ? Qt.tint(OrvaneTheme.colors.surface, OrvaneTheme.hoverColor)
                                         : OrvaneTheme.colors.surface
        border.width: tile.visualFocus ? 2 : 1
        border.color: tile.visualFocus ? OrvaneTheme.colors.accent : OrvaneTheme.colors.hairline
    }

    contentItem: Item {
        Column {
            id: column
            x: 16
            y: 14
            width: parent.width - 16 - 14 - 8 - 18
            spacing: 0

            Row {
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.stamp
                    font: OrvaneTheme.type.ui.fontAt(14.5)
                    color: OrvaneTheme.colors.ink
                }
                VersionStyleChip {
                    anchors.verticalCenter: parent.verticalCenter
                    styleLabel: tile.styleLabel
                }
            }
            Item {
                width: 1
                height: 4
            }
            Text {
                objectName: "versionTileTitle"
                visible: tile.showTitle
                width: parent.width
                bottomPadding: 2
                text: tile.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: OrvaneTheme.type.ui.font.family
                font.pointSize: OrvaneTheme.type.ui.font.pointSize
                font.weight: OrvaneTheme.type.ui.font.weight
                font.italic: true
                color: OrvaneTheme.colors.muted
            }
            Text {
                objectName: "versionTilePreview"
                width: parent.width
                text: tile.preview
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: OrvaneTheme.type.mono.font
                color: OrvaneTheme.colors.muted
            }
        }

        OrvaneIcon {
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron"
            size: 18
            color: OrvaneTheme.colors.muted
        }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
