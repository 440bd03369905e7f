import QtQuick
import Orvane

// A block's inline content: its text runs (InlineText) and, between them, its images, each on a
// line of its own.
//
//   InlinePieces { width: parent.width; pieces: model.pieces }      // from DocumentModel
Column {
    id: column

    /// The pieces (DocumentModel's "pieces" role).
    property var pieces: []
    property orvaneTextStyle style: OrvaneTheme.type.body
    /// Another size than the style's, before the text scale; 0 for the style's.
    property real fontSize: 0
    /// Another line height factor than the style's; 0 for the style's.
    property real lineHeightFactor: 0
    property color color: OrvaneTheme.colors.ink
    property bool italic: false
    property bool strikeOut: false
    /// What lies under the images (their corners are rounded in it).
    property color paper: OrvaneTheme.colors.background
    /// The widest line any text piece would take unwrapped, or an image's width.
    readonly property real naturalWidth: {
        let widest = 0
        for (let i = 0; i < repeater.count; ++i) {
            const loader = repeater.itemAt(i)
            if (loader && loader.item)
                widest = Math.max(widest, loader.item.implicitWidth)
        }
        return widest
    }

    Repeater {
        id: repeater
        model: column.pieces

        delegate: Loader {
            required property var modelData
            required property int index

            width: column.width
            sourceComponent: modelData.image ? imagePiece : textPiece
        }
    }

    Component {
        id: textPiece

        InlineText {
            objectName: "inlineText"
            // Painted text: assistive tools read it through its name.
            Accessible.role: Accessible.StaticText
            Accessible.name: plainText
            width: parent ? parent.width : 0
            height: implicitHeight
            runs: parent ? parent.modelData.runs : undefined
            style: column.style
            fontSize: column.fontSize
            lineHeightFactor: column.lineHeightFactor
            colors: OrvaneTheme.colors
            color: column.color
            italic: column.italic
            strikeOut: column.strikeOut
        }
    }

    Component {
        id: imagePiece

        InlineImage {
            width: parent ? parent.width : 0
            url: parent ? parent.modelData.url : ""
            alt: parent ? parent.modelData.alt : ""
            placeholder: parent ? parent.modelData.placeholder : ""
            failureText: parent ? parent.modelData.failureText : ""
            style: column.style
            fontSize: column.fontSize
            paper: column.paper
        }
    }
}
