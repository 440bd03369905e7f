import QtQuick
import Orvane

// A bar that moves to each new fraction over 260 ms; 0 while there is none.
CaptureBar {
    property real fraction: 0

    end: fraction

    Behavior on end {
        NumberAnimation {
            duration: 260
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }
}
