import QtQuick
import QtQuick.Controls
import Orvane

// The capture statistics panel's body: the rows that captureStatsRows worked out, in a list.
Flickable {
    id: body

    /// Maps of kind ("section", "row", "indented", "paragraph"), label and value.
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

        Repeater {
            model: body.rows

            delegate: Item {
                id: line
                required property var modelData
                readonly property bool section: modelData.kind === "section"
                readonly property bool paragraph: modelData.kind === "paragraph"
                readonly property bool indented: modelData.kind === "indented"

                width: column.width
                implicitHeight: section ? heading.implicitHeight + 20 + 8
                              : paragraph ? chunks.implicitHeight + 2
                              : Math.max(label.implicitHeight, value.implicitHeight) + 10

                Text {
                    id: heading
                    objectName: "statsSection"
                    visible: line.section
                    y: 20
                    text: line.modelData.label
                    font.family: OrvaneTheme.type.eyebrow.font.family
                    font.pointSize: OrvaneTheme.type.eyebrow.font.pointSize
                    font.weight: OrvaneTheme.type.eyebrow.font.weight
                    font.letterSpacing: 0.4
                    color: OrvaneTheme.colors.accent
                }
                Text {
                    id: chunks
                    visible: line.paragraph
                    y: 2
                    width: parent.width
                    text: line.modelData.value
                    wrapMode: Text.Wrap
                    lineHeight: 1.6
                    font: OrvaneTheme.type.mono.font
                    color: OrvaneTheme.colors.muted
                }
                Text {
                    id: label
                    objectName: "statsLabel"
                    visible: !line.section && !line.paragraph
                    x: line.indented ? 16 : 0
                    y: 5
                    width: Math.min(implicitWidth, parent.width - x - 16 - 16)
                    text: line.modelData.label
                    elide: Text.ElideRight
                    font: OrvaneTheme.type.body.fontAt(line.indented ? 14 : 15)
                    color: line.indented ? OrvaneTheme.colors.muted : OrvaneTheme.colors.ink
                }
                Text {
                    id: value
                    objectName: "statsValue"
                    visible: !line.section && !line.paragraph
                    anchors.baseline: label.baseline
                    x: label.x + label.width + 16
                    width: parent.width - x
                    horizontalAlignment: Text.AlignRight
                    text: line.modelData.value
                    wrapMode: Text.Wrap
                    font: OrvaneTheme.type.mono.font
                    color: OrvaneTheme.colors.muted
                }
            }
        }
    }
}
