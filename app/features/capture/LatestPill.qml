import QtQuick
import QtQuick.Shapes
import Orvane

// The "Latest" pill over a transcript that the reader has scrolled away from: a fully rounded
// accent pill with a down arrow, softly glowing in the accent colour. Tapping it returns to the
// end of the text.
Item {
    id: pill

    signal clicked()

    implicitWidth: row.implicitWidth + 28
    implicitHeight: 32

    Accessible.role: Accessible.Button
    Accessible.name: label.text
    activeFocusOnTab: true
    Keys.onReturnPressed: pill.clicked()
    Keys.onEnterPressed: pill.clicked()
    Keys.onSpacePressed: pill.clicked()

    // The soft accent shadow (alpha 0.35, blur 12), as rings of fading glow around the pill.
    Repeater {
        model: 6
        delegate: Rectangle {
            required property int index
            readonly property real spread: (index + 1) * 2

            x: -spread
            y: -spread + 2
            width: pill.width + 2 * spread
            height: pill.height + 2 * spread
            radius: height / 2
            color: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g, OrvaneTheme.colors.accent.b,
                           0.35 * 0.16 * (1 - index / 6))
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: OrvaneTheme.colors.accent
    }

    // The keyboard focus ring.
    Rectangle {
        visible: pill.activeFocus
        anchors.fill: parent
        anchors.margins: -3
        radius: height / 2
        color: "transparent"
        border.width: 2
        border.color: OrvaneTheme.colors.ink
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        // A plain down arrow: a stem and its head.
        Shape {
            id: arrow
            width: 12
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            ShapePath {
                strokeColor: OrvaneTheme.colors.surface
                strokeWidth: 1.8
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                startX: 6; startY: 1.5
                PathLine { x: 6; y: 12.5 }
                PathMove { x: 1.5; y: 8 }
                PathLine { x: 6; y: 12.5 }
                PathLine { x: 10.5; y: 8 }
            }
        }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: "Latest"
            font: OrvaneTheme.type.uiStrong.fontAt(13)
            color: OrvaneTheme.colors.surface
        }
    }

    MouseArea {
        objectName: "latestPillArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.clicked()
    }
}
