import QtQuick
import Orvane

// The cloud usage row: "Cloud usage" with this month's hours at the line's end, a thin bar
// filled to the share used, and what the figures mean.
Item {
    id: row

    /// "2.5 / 10 hrs", or "—" without figures.
    property string figures
    /// The bar's fill, 0 to 1.
    property real fraction: 0

    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        x: 24
        y: 14
        width: row.width - 48
        spacing: 8

        Item {
            width: parent.width
            height: Math.max(title.implicitHeight, value.implicitHeight)

            Text {
                id: title
                anchors.left: parent.left
                anchors.right: value.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "Cloud usage"
                elide: Text.ElideRight
                font: OrvaneTheme.type.title.fontAt(17)
                color: OrvaneTheme.colors.ink
            }
            Text {
                id: value
                objectName: "usageFigures"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: row.figures
                font: OrvaneTheme.type.mono.font
                color: OrvaneTheme.colors.accent
            }
        }
        Rectangle {
            width: parent.width
            height: 6
            radius: 4
            color: OrvaneTheme.colors.hairline

            Rectangle {
                objectName: "usageBar"
                width: parent.width * Math.max(0, Math.min(1, row.fraction))
                height: parent.height
                radius: 4
                visible: width > 0
                color: OrvaneTheme.colors.accent
            }
        }
        Text {
            width: parent.width
            text: "Audio transcribed in the cloud this month. Resets monthly."
            wrapMode: Text.Wrap
            font: OrvaneTheme.type.ui.fontAt(12.5)
            color: OrvaneTheme.colors.muted
        }
    }
}
