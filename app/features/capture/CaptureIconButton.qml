import QtQuick
import QtQuick.Controls
import Orvane

// A 40-pixel round icon button of the capture screen's top bar, with an optional tooltip.
Item {
    id: button

    property string icon
    property string tooltip
    property color tint: OrvaneTheme.colors.ink

    signal clicked()

    width: 40
    height: 40

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: OrvaneTheme.colors.surface
        opacity: tap.pressed ? 1 : (tap.containsMouse ? 0.7 : 0)
    }
    OrvaneIcon {
        anchors.centerIn: parent
        icon: button.icon
        size: 20
        color: button.tint
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    ToolTip.visible: tooltip.length > 0 && tap.containsMouse
    ToolTip.delay: 600
    ToolTip.text: tooltip
}
