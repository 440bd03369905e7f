import QtQuick
import QtQuick.Controls
import Orvane

// A code block of a note document: its language label, lower-cased, over the code, which
// scrolls sideways and never wraps. The code is plain until its highlighted spans arrive.
Rectangle {
    id: codeBlock

    /// The language label; empty shows none.
    property string label
    property string code
    /// The highlighted spans, or nothing.
    property var spans

    implicitHeight: scroller.y + scroller.height
    height: implicitHeight
    color: OrvaneTheme.colors.surface
    border.width: 1
    border.color: OrvaneTheme.colors.hairline
    radius: 10

    Text {
        id: labelText
        objectName: "codeLabel"
        visible: codeBlock.label.length > 0
        x: 14
        y: 10
        text: codeBlock.label
        textFormat: Text.PlainText
        font: OrvaneTheme.type.mono.font
        color: OrvaneTheme.colors.muted
    }

    Flickable {
        id: scroller
        objectName: "codeScroller"
        y: labelText.visible ? labelText.y + labelText.height : 0
        x: 1
        width: parent.width - 2
        height: codeText.height + 28
        contentWidth: codeText.width + 28
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.horizontal: ScrollBar {
            policy: scroller.contentWidth > scroller.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        CodeText {
            id: codeText
            objectName: "codeText"
            Accessible.role: Accessible.StaticText
            Accessible.name: codeBlock.code
            x: 13
            y: 14
            width: implicitWidth
            height: implicitHeight
            code: codeBlock.code
            spans: codeBlock.spans
            style: OrvaneTheme.type.mono
            colors: OrvaneTheme.colors
        }
    }
}
