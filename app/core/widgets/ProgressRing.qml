import QtQuick
import QtQuick.Shapes
import Orvane

// An indeterminate progress ring: a quarter arc turning once a second.
Item {
    id: ring

    property real stroke: 2
    property color color: OrvaneTheme.colors.accent

    implicitWidth: 18
    implicitHeight: 18

    Shape {
        anchors.fill: parent
        layer.enabled: false
        ShapePath {
            strokeColor: ring.color
            strokeWidth: ring.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - ring.stroke) / 2
                radiusY: (ring.height - ring.stroke) / 2
                startAngle: -90
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: ring.visible
        }
    }
}
