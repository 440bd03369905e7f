import QtQuick
import QtQuick.Controls
import Orvane

// One entry of the add sheet: a tinted tile with the entry's icon, its title over its subtitle,
// and for Import a faint chevron. A hairline inset 24 pixels on both sides separates it from the
// entry above.
AbstractButton {
    id: row

    /// The entry: key, icon, title, subtitle and chevron.
    property var entry: ({})
    /// No divider above the first entry of a page.
    property bool first: false

    signal activated()

    objectName: "addEntry_" + entry.key
    implicitHeight: line.height + body.implicitHeight + 2 * 14
    focusPolicy: Qt.NoFocus
    Accessible.name: entry.title
    Accessible.description: entry.subtitle
    onClicked: row.activated()

    background: Rectangle {
        color: row.hovered || row.down ? OrvaneTheme.hoverColor : "transparent"
    }

    contentItem: Item {
        Rectangle {
            id: line
            visible: !row.first
            x: 24
            width: parent.width - 48
            height: row.first ? 0 : 1
            color: OrvaneTheme.colors.hairline
        }

        Item {
            id: body
            y: line.height + 14
            x: 24
            width: parent.width - 48
            implicitHeight: Math.max(tile.height, texts.implicitHeight)
            height: implicitHeight

            Rectangle {
                id: tile
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                radius: 12
                color: OrvaneTheme.colors.accentSoft

                OrvaneIcon {
                    anchors.centerIn: parent
                    icon: row.entry.icon
                    size: 21
                    color: OrvaneTheme.colors.accent
                }
            }

            Column {
                id: texts
                anchors.left: tile.right
                anchors.leftMargin: 16
                anchors.right: chevron.visible ? chevron.left : parent.right
                anchors.rightMargin: chevron.visible ? 12 : 0
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    objectName: "addEntryTitle"
                    width: parent.width
                    text: row.entry.title
                    elide: Text.ElideRight
                    font: OrvaneTheme.type.title.fontAt(17)
                    color: OrvaneTheme.colors.ink
                }
                Text {
                    objectName: "addEntrySubtitle"
                    width: parent.width
                    text: row.entry.subtitle
                    elide: Text.ElideRight
                    font: OrvaneTheme.type.ui.fontAt(12.5)
                    color: OrvaneTheme.colors.muted
                }
            }

            OrvaneIcon {
                id: chevron
                objectName: "addEntryChevron"
                visible: row.entry.chevron === true
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "chevron"
                size: 18
                color: OrvaneTheme.colors.muted
                opacity: 0.5
            }
        }
    }

    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
