import QtQuick
import QtQuick.Layouts
import Orvane

// The bottom bar of a reorder run, in place of the add dock: "Cancel", the Sort presets and
// "Done". Sort hands over its own action, so the preset menu opens at it rather than at the
// bar's edge.
//
//   ManualEditBar {
//       onCancel: vm.cancelEdit()
//       onSort: (anchor) => vm.openPresets(anchor)
//       onDone: vm.confirmEdit()
//   }
Item {
    id: bar
    objectName: "manualEditBar"

    /// The system's inset at the bottom, kept clear below the bar.
    property real bottomInset: 0

    signal cancel()
    /// `anchor` is the Sort action.
    signal sort(Item anchor)
    signal done()

    implicitHeight: 64 + bottomInset

    // Raised over the list it covers.
    SoftShadow {
        anchors.fill: parent
        blur: 10
        offsetY: -2
        color: Qt.rgba(0, 0, 0, OrvaneTheme.dark ? 0.4 : 0.14)
    }
    Rectangle {
        anchors.fill: parent
        color: OrvaneTheme.colors.surface
    }

    component BarAction: Item {
        id: action

        property alias label: label.text
        property color textColor: OrvaneTheme.colors.ink
        property int weight: OrvaneTheme.type.title.weight
        property string iconName

        signal activated()

        implicitWidth: content.implicitWidth + 32
        implicitHeight: content.implicitHeight + 28
        Accessible.role: Accessible.Button
        Accessible.name: label.text

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: actionArea.containsMouse || actionArea.pressed ? OrvaneTheme.hoverColor : "transparent"
        }
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8

            OrvaneIcon {
                visible: action.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                icon: action.iconName
                size: 18
                color: action.textColor
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                font.family: OrvaneTheme.type.title.family
                font.pointSize: OrvaneTheme.type.title.fontAt(15).pointSize
                font.weight: action.weight
                color: action.textColor
            }
        }
        MouseArea {
            id: actionArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: action.activated()
        }
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 64
        spacing: 0

        BarAction {
            objectName: "manualEditCancel"
            label: "Cancel"
            textColor: OrvaneTheme.colors.muted
            onActivated: bar.cancel()
        }
        Item { Layout.fillWidth: true }
        BarAction {
            id: sortAction
            objectName: "manualEditSort"
            label: "Sort"
            iconName: "sort"
            onActivated: bar.sort(sortAction)
        }
        Item { Layout.fillWidth: true }
        BarAction {
            objectName: "manualEditDone"
            label: "Done"
            textColor: OrvaneTheme.colors.accent
            weight: Font.DemiBold
            onActivated: bar.done()
        }
    }
}
