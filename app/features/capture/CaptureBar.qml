import QtQuick
import Orvane

// The capture's 240 × 6 progress bar: a soft accent track with fully rounded ends and an accent
// fill over the share from `start` to `end` of its width, clipped to the track's shape.
Item {
    id: bar

    // Shares of the width; either may lie outside 0..1 (the sweeping segment enters and leaves).
    property real start: 0
    property real end: 0

    readonly property real fillLeft: Math.max(0, Math.min(1, start)) * width
    readonly property real fillRight: Math.max(0, Math.min(1, end)) * width

    implicitWidth: 240
    implicitHeight: 6

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: OrvaneTheme.colors.accentSoft
    }

    // A window onto a full-length rounded fill, so that the fill's ends follow the track's.
    Item {
        objectName: "barFill"
        x: bar.fillLeft
        width: Math.max(0, bar.fillRight - bar.fillLeft)
        height: bar.height
        clip: true
        visible: width > 0

        Rectangle {
            x: -parent.x
            width: bar.width
            height: bar.height
            radius: height / 2
            color: OrvaneTheme.colors.accent
        }
    }
}
