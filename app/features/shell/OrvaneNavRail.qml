import QtQuick
import QtQuick.Controls
import Orvane

// The navigation rail of the two-pane layout: Library, Search, Trash and Settings, top to bottom.
// The entry of the current location is filled; the Settings entry carries the news dot while
// there is news.
Rectangle {
    id: rail

    /// The room above the entries.
    property real topInset: 24
    /// "library", "search", "trash" or "settings".
    property string activeEntry: "library"
    property bool settingsPip: false

    /// An entry was tapped.
    signal entryChosen(string entry)

    color: OrvaneTheme.colors.surface

    Column {
        y: rail.topInset + 12
        anchors.horizontalCenter: parent.horizontalCenter

        Repeater {
            model: [
                { entry: "library", icon: "book", label: "Library" },
                { entry: "search", icon: "search", label: "Search" },
                { entry: "trash", icon: "trash", label: "Trash" },
                { entry: "settings", icon: "settings", label: "Settings" }
            ]

            delegate: Item {
                id: slot

                required property var modelData
                readonly property bool active: rail.activeEntry === modelData.entry

                width: 44
                height: 52

                Rectangle {
                    id: tile
                    objectName: "railEntry_" + slot.modelData.entry
                    y: 4
                    width: 44
                    height: 44
                    radius: 14
                    Accessible.role: Accessible.Button
                    Accessible.name: slot.modelData.label
                    Accessible.onPressAction: rail.entryChosen(slot.modelData.entry)
                    color: slot.active ? OrvaneTheme.colors.accentSoft : "transparent"

                    OrvaneIcon {
                        anchors.centerIn: parent
                        icon: slot.modelData.icon
                        size: 22
                        color: slot.active ? OrvaneTheme.colors.accent : OrvaneTheme.colors.muted
                    }

                    KeyedView {
                        objectName: "settingsPipSlot"
                        visible: slot.modelData.entry === "settings" && rail.settingsPip
                        anchors.top: parent.top
                        anchors.topMargin: 6
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        width: 8
                        height: 8
                        viewType: visible ? "SettingsPip" : ""
                        viewKey: "pip"
                    }

                    MouseArea {
                        id: tap
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: rail.entryChosen(slot.modelData.entry)
                    }

                    ToolTip.visible: tap.containsMouse
                    ToolTip.delay: 500
                    ToolTip.text: slot.modelData.label
                }
            }
        }
    }
}
