import QtQuick
import Orvane

// The small glowing dot that marks news (an available update): 8 × 8, accent, with a soft glow.
// The selectable settings rows use it as their selection mark too.
Item {
    id: pip
    objectName: "settingsPip"

    implicitWidth: 8
    implicitHeight: 8

    SoftShadow {
        anchors.fill: parent
        radius: 4
        blur: 8
        color: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g, OrvaneTheme.colors.accent.b, 0.5)
    }
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: OrvaneTheme.colors.accent
    }
}
