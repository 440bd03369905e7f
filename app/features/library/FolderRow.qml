import QtQuick
import Orvane

// A sub-folder in a notebook's list: the folder icon, its name, the notes anywhere inside it and
// a chevron. While a note is dragged over it and may land there, it is tinted and framed.
Item {
    id: row

    property string name
    property string count
    /// An acceptable note hovers over the row.
    property bool dropHighlight: false
    /// Taps and menus are off during a reorder run.
    property bool interactive: true

    signal tapped()
    signal longPressed()
    /// A secondary click, at `position` in window coordinates.
    signal secondaryTapped(point position)

    implicitWidth: 360
    implicitHeight: 52
    Accessible.role: Accessible.Button
    Accessible.name: name

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        radius: 12
        color: row.dropHighlight ? Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                           OrvaneTheme.colors.accent.b, 0.07)
                                 : (hover.hovered && row.interactive ? OrvaneTheme.hoverColor : "transparent")
        border.width: row.dropHighlight ? 1 : 0
        border.color: OrvaneTheme.colors.accent
    }

    OrvaneIcon {
        id: icon
        x: 24
        anchors.verticalCenter: parent.verticalCenter
        icon: "folder"
        size: 21
        color: OrvaneTheme.colors.accent
    }
    Text {
        anchors.left: icon.right
        anchors.leftMargin: 14
        anchors.right: countText.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.name
        elide: Text.ElideRight
        font: OrvaneTheme.type.body.fontAt(16)
        color: OrvaneTheme.colors.ink
    }
    Text {
        id: countText
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: row.count
        font: OrvaneTheme.type.body.fontAt(14)
        color: OrvaneTheme.colors.muted
    }
    OrvaneIcon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 22
        anchors.verticalCenter: parent.verticalCenter
        icon: "chevron"
        size: 18
        color: OrvaneTheme.colors.muted
        opacity: 0.5
    }

    HoverHandler {
        id: hover
        cursorShape: row.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
    TapHandler {
        enabled: row.interactive
        acceptedButtons: Qt.LeftButton
        onTapped: row.tapped()
        onLongPressed: row.longPressed()
    }
    TapHandler {
        enabled: row.interactive
        acceptedButtons: Qt.RightButton
        onTapped: (point) => row.secondaryTapped(row.mapToItem(null, point.position.x, point.position.y))
    }
}
