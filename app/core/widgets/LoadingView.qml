import QtQuick
import Orvane

// The placeholder of a list or screen whose data is loading: a progress ring in the middle.
Item {
    implicitWidth: 24
    implicitHeight: 24

    ProgressRing {
        objectName: "loadingRing"
        anchors.centerIn: parent
        width: 24
        height: 24
        stroke: 2
        color: OrvaneTheme.colors.accent
    }
}
