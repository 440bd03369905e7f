import QtQuick
import QtQuick.Controls
import Orvane

// The formatting help's rows: the syntax in a chip of its own width, then what it makes, so that
// the meanings form one column.
Flickable {
    id: body

    /// [{syntax, meaning}], in order.
    property var rows: []

    contentHeight: column.implicitHeight + 4 + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Column {
        id: column
        x: 24
        y: 4
        width: body.width - 48
        spacing: 12

        Repeater {
            model: body.rows

            Row {
                required property var modelData
                required property int index
                objectName: "formattingRow" + index
                spacing: 16

                Rectangle {
                    width: 150
                    height: syntax.implicitHeight + 12
                    radius: 8
                    color: OrvaneTheme.colors.background
                    border.width: 1
                    border.color: OrvaneTheme.colors.hairline
                    anchors.verticalCenter: parent.verticalCenter

                    Text {
                        id: syntax
                        x: 10
                        width: parent.width - 20
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.syntax
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: OrvaneTheme.type.mono.fontAt(13)
                        color: OrvaneTheme.colors.ink
                    }
                }
                Text {
                    width: column.width - 150 - 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.meaning
                    wrapMode: Text.Wrap
                    font: OrvaneTheme.type.body.fontAt(14)
                    color: OrvaneTheme.colors.muted
                }
            }
        }
    }
}
