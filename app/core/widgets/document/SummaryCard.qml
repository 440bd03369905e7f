import QtQuick
import Orvane

// A note's summary above its body: "SUMMARY" and a chevron over the lines, each after an em dash.
// Open when it first shows; a click anywhere on its head folds it closed or open over 260 ms.
//
//   SummaryCard { width: parent.width; lines: note.summary }
Rectangle {
    id: card

    /// The summary lines.
    property var lines: []
    /// Whether the lines show.
    property bool open: true

    implicitHeight: 16 + head.height + body.height + 16
    height: implicitHeight
    color: OrvaneTheme.colors.accentSoft
    radius: 16

    Item {
        id: head
        objectName: "summaryHead"
        x: 18
        y: 16
        width: card.width - 36
        height: Math.max(label.implicitHeight, 16)

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - chevron.width
            text: "SUMMARY"
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.family: OrvaneTheme.type.eyebrow.family
            font.pointSize: OrvaneTheme.type.eyebrow.fontAt(10.5).pointSize
            font.weight: 700
            font.letterSpacing: 1.8
            color: OrvaneTheme.colors.muted
        }

        OrvaneIcon {
            id: chevron
            objectName: "summaryChevron"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            icon: card.open ? "chevronUp" : "chevronDown"
            size: 16
            color: OrvaneTheme.colors.muted
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: card.open = !card.open
        }
    }

    Item {
        id: body
        objectName: "summaryBody"
        x: 18
        y: head.y + head.height
        width: card.width - 36
        height: card.open ? lineColumn.implicitHeight : 0
        clip: true

        Behavior on height {
            NumberAnimation {
                duration: 260
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
        }

        Column {
            id: lineColumn
            width: parent.width
            topPadding: 9

            Repeater {
                model: card.lines

                delegate: Item {
                    id: line
                    required property string modelData
                    required property int index

                    width: lineColumn.width
                    height: lineText.height + 5

                    Text {
                        id: dash
                        text: "\u2014"
                        font: OrvaneTheme.type.bodySmall.font
                        lineHeight: OrvaneTheme.type.bodySmall.lineHeight
                        lineHeightMode: Text.FixedHeight
                        color: OrvaneTheme.colors.accent
                    }
                    Text {
                        id: lineText
                        objectName: "summaryLine" + line.index
                        x: dash.implicitWidth + 8
                        width: line.width - x
                        text: line.modelData
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        wrapMode: Text.Wrap
                        font: OrvaneTheme.type.bodySmall.font
                        lineHeight: OrvaneTheme.type.bodySmall.lineHeight
                        lineHeightMode: Text.FixedHeight
                        color: OrvaneTheme.colors.ink
                    }
                }
            }
        }
    }
}
