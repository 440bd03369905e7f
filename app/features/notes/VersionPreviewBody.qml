import QtQuick
import Orvane

// The version panel's body: the version's title, its summary and its body, scrolling.
NoteDocument {
    id: body

    property string title
    property var summary: []

    contentInset: 24
    header: Column {
        x: 24
        width: ListView.view.width - 48
        topPadding: 6

        Text {
            objectName: "versionPreviewTitle"
            width: parent.width
            text: body.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: OrvaneTheme.type.display.font
            color: OrvaneTheme.colors.ink
        }
        Item {
            width: 1
            height: 18
        }
        SummaryCard {
            width: parent.width
            visible: body.summary.length > 0
            lines: body.summary
        }
        Item {
            width: 1
            height: 22
            visible: body.summary.length > 0
        }
    }
    footer: Item {
        width: 1
        height: 24
    }
}
