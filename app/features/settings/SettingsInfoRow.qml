import QtQuick
import QtQuick.Layouts
import Orvane

// A settings row that only informs: the label filling the row and the value at its right end.
//
//   SettingsInfoRow { label: "Version"; value: vm.versionText }
Item {
    id: row
    objectName: "settingsInfoRow"

    property string label
    property string value

    width: parent ? parent.width : implicitWidth
    implicitWidth: line.implicitWidth + 48
    implicitHeight: line.implicitHeight + 28

    RowLayout {
        id: line
        x: 24
        width: row.width - 48
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Text {
            Layout.fillWidth: true
            text: row.label
            wrapMode: Text.Wrap
            font: OrvaneTheme.type.title.fontAt(17)
            color: OrvaneTheme.colors.ink
        }
        Text {
            objectName: "settingsInfoValue"
            text: row.value
            font: OrvaneTheme.type.mono.font
            color: OrvaneTheme.colors.muted
        }
    }
}
