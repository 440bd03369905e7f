import QtQuick
import Orvane

// What the reading host shows when nothing is selected: "Select a category" on the settings
// location, "Select a note" elsewhere.
Item {
    id: placeholder
    objectName: "emptyDetailPlaceholder"

    property bool settingsRoute: false

    Column {
        anchors.centerIn: parent
        spacing: 16

        OrvaneIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: placeholder.settingsRoute ? "settings" : "book"
            size: 40
            color: OrvaneTheme.colors.muted
            opacity: 0.4
        }

        Text {
            objectName: "emptyDetailText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: placeholder.settingsRoute ? "Select a category" : "Select a note"
            font.family: OrvaneTheme.type.body.font.family
            font.pointSize: OrvaneTheme.type.body.font.pointSize
            font.weight: OrvaneTheme.type.body.font.weight
            font.italic: true
            color: OrvaneTheme.colors.muted
        }
    }
}
