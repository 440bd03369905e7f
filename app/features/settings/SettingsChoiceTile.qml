import QtQuick
import Orvane

// A setting chosen with a segmented control: the title, the subtitle and, 10 pixels lower, the
// control the caller puts inside, aligned to the left. Only the control reacts to taps.
//
//   SettingsChoiceTile {
//       title: "Generate summaries"
//       subtitle: "Add a short summary at the top of each new note."
//       OrvaneSegmented {
//           labels: ["Off", "On"]
//           selected: vm.summariesIndex
//           onChanged: (index) => vm.setSummariesIndex(index)
//       }
//   }
Item {
    id: tile
    objectName: "settingsChoiceTile"

    property string title
    property string subtitle
    /// The segmented control.
    default property alias control: slot.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: texts.implicitWidth + 48
    implicitHeight: texts.height + 10 + slot.height + 28

    Column {
        id: texts
        x: 24
        y: 14
        width: tile.width - 48
        spacing: 2

        Text {
            objectName: "settingsTileTitle"
            width: parent.width
            text: tile.title
            wrapMode: Text.Wrap
            font: OrvaneTheme.type.title.fontAt(17)
            color: OrvaneTheme.colors.ink
        }
        Text {
            width: parent.width
            visible: tile.subtitle.length > 0
            text: tile.subtitle
            wrapMode: Text.Wrap
            font: OrvaneTheme.type.ui.fontAt(12.5)
            color: OrvaneTheme.colors.muted
        }
    }

    Item {
        id: slot
        x: 24
        anchors.top: texts.bottom
        anchors.topMargin: 10
        width: childrenRect.width
        height: childrenRect.height
    }
}
