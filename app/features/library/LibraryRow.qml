import QtQuick
import Orvane

// A row of the library: "All Notes" or one notebook. The icon, the label in the reading face, the
// count, and a chevron; while the notebooks are put in order, the drag handle takes the
// chevron's place and the row itself reacts to nothing.
//
//   LibraryRow { icon: "book"; label: name; count: 12; onTapped: vm.open(index) }
Item {
    id: row

    /// A name of the icon set.
    property string icon
    property string label
    property int count
    /// The drag handle of a reorder list, or null outside one.
    property Component trailing: null
    /// A long press opens a menu.
    property bool longPressEnabled: false
    /// A secondary click opens a menu.
    property bool secondaryTapEnabled: false

    signal tapped()
    signal longPressed()
    /// A secondary click, at `position` in window coordinates.
    signal secondaryTapped(point position)

    readonly property bool interactive: trailing === null

    implicitWidth: 360
    implicitHeight: Math.max(labelText.implicitHeight, handleSlot.height) + 30
    Accessible.role: Accessible.Button
    Accessible.name: label + ", " + count

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        radius: 12
        color: area.containsMouse && row.interactive ? OrvaneTheme.hoverColor : "transparent"
    }

    OrvaneIcon {
        id: iconView
        x: 24
        // Sits 2 px above the line's middle, level with the label's letters.
        y: Math.round((row.height - height) / 2) - 2
        icon: row.icon
        size: 22
        color: OrvaneTheme.colors.muted
    }
    Text {
        id: labelText
        objectName: "libraryRowLabel"
        anchors.left: iconView.right
        anchors.leftMargin: 14
        anchors.right: countText.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        elide: Text.ElideRight
        maximumLineCount: 1
        font: OrvaneTheme.type.body.fontAt(18.5)
        color: OrvaneTheme.colors.ink
    }
    Text {
        id: countText
        objectName: "libraryRowCount"
        anchors.right: row.interactive ? chevron.left : handleSlot.left
        anchors.rightMargin: row.interactive ? 10 : 0
        anchors.verticalCenter: parent.verticalCenter
        text: row.count
        font: OrvaneTheme.type.ui.font
        color: OrvaneTheme.colors.muted
    }
    OrvaneIcon {
        id: chevron
        objectName: "libraryRowChevron"
        visible: row.interactive
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        icon: "chevron"
        size: 18
        color: OrvaneTheme.colors.muted
        opacity: 0.5
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: row.interactive
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onPressAndHold: (mouse) => {
            // Without a long-press action, holding and letting go is still a tap.
            if (mouse.button !== Qt.LeftButton || !row.longPressEnabled) {
                mouse.accepted = false
                return
            }
            row.longPressed()
        }
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                if (row.secondaryTapEnabled)
                    row.secondaryTapped(area.mapToItem(null, mouse.x, mouse.y))
            } else {
                row.tapped()
            }
        }
    }

    // The handle (with its own 8 px beside it), then 12 px to the edge.
    Loader {
        id: handleSlot
        objectName: "libraryRowHandle"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: row.trailing
        active: row.trailing !== null
    }
}
