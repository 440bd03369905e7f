import QtQuick
import Orvane

// A version's style: "Prose" or "Outline" in small accent mono type on the soft accent.
Rectangle {
    id: chip

    property string styleLabel

    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 4
    radius: 6
    color: OrvaneTheme.colors.accentSoft

    Text {
        id: label
        anchors.centerIn: parent
        text: chip.styleLabel
        font: OrvaneTheme.type.mono.fontAt(11)
        color: OrvaneTheme.colors.accent
    }
}
