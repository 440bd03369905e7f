import QtQuick
import Orvane

// One row of a note document: the view its block becomes (DocumentModel decides which, and its
// spaces), laid out at the row's width.
Item {
    id: block

    required property int index
    required property string kind
    required property string blockId
    required property string text
    required property var pieces
    required property bool dropCapRich
    required property real headingSize
    required property real headingLetterSpacing
    required property bool headingMuted
    required property bool headingItalic
    required property real indent
    required property string marker
    required property bool checked
    required property string label
    required property var codeSpans
    required property var header
    required property var aligns
    required property var cells
    required property real spaceAbove
    required property real spaceBelow
    required property real padTop
    required property real padBottom
    /// The model the row belongs to, for task taps.
    property DocumentModel document

    objectName: "documentBlock" + index
    implicitHeight: kind === "empty" ? 0 : spaceAbove + (view.item ? view.item.height : 0) + spaceBelow

    Loader {
        id: view
        y: block.spaceAbove
        width: block.width
        sourceComponent: {
            switch (block.kind) {
            case "heading": return heading
            case "paragraph": return paragraph
            case "dropCap": return dropCap
            case "bullet":
            case "numbered":
            case "task": return listItem
            case "quote": return quote
            case "code": return code
            case "divider": return divider
            case "table": return table
            }
            return null
        }
    }

    Component {
        id: heading

        Text {
            objectName: "heading"
            text: block.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: OrvaneTheme.type.heading.family
            font.pointSize: OrvaneTheme.type.heading.fontAt(block.headingSize).pointSize
            font.weight: OrvaneTheme.type.heading.weight
            font.capitalization: Font.SmallCaps
            font.letterSpacing: block.headingLetterSpacing
            font.italic: block.headingItalic
            lineHeight: OrvaneTheme.type.heading.lineHeightAt(block.headingSize, OrvaneTheme.type.heading.height)
            lineHeightMode: Text.FixedHeight
            color: block.headingMuted ? OrvaneTheme.colors.muted : OrvaneTheme.colors.ink
        }
    }

    Component {
        id: paragraph

        InlinePieces {
            pieces: block.pieces
        }
    }

    Component {
        id: dropCap

        DropCapText {
            objectName: "dropCapText"
            text: block.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            rich: block.dropCapRich
            height: implicitHeight
            style: OrvaneTheme.type.body
            colors: OrvaneTheme.colors
            color: OrvaneTheme.colors.ink
        }
    }

    Component {
        id: listItem

        DocumentListItem {
            kind: block.kind
            rowIndex: block.index
            pieces: block.pieces
            indent: block.indent
            marker: block.marker
            checked: block.checked
            document: block.document
        }
    }

    Component {
        id: quote

        Item {
            implicitHeight: block.padTop + quoteText.height + block.padBottom
            height: implicitHeight

            Rectangle {
                width: 2
                height: parent.height
                color: OrvaneTheme.colors.accent
            }
            InlinePieces {
                id: quoteText
                objectName: "quoteText"
                x: 18
                y: block.padTop
                width: parent.width - x
                pieces: block.pieces
                color: OrvaneTheme.colors.muted
                italic: true
            }
        }
    }

    Component {
        id: code

        CodeBlockView {
            label: block.label
            code: block.text
            spans: block.codeSpans
        }
    }

    Component {
        id: divider

        Item {
            implicitHeight: 2
            height: 2

            Rectangle {
                id: bar
                objectName: "divider"
                readonly property color accent: OrvaneTheme.colors.accent
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 2
                radius: 1
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(bar.accent.r, bar.accent.g, bar.accent.b, 0) }
                    GradientStop { position: 0.5; color: Qt.rgba(bar.accent.r, bar.accent.g, bar.accent.b, 0.7) }
                    GradientStop { position: 1; color: Qt.rgba(bar.accent.r, bar.accent.g, bar.accent.b, 0) }
                }
            }
        }
    }

    Component {
        id: table

        TableBlock {
            header: block.header
            aligns: block.aligns
            cells: block.cells
        }
    }
}
