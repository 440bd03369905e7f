import QtQuick
import QtQuick.Controls
import Orvane

// The transcript panel's body: the note's raw transcript as selectable text.
Flickable {
    id: body

    property string transcript

    function escaped(plain) {
        return plain.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>")
    }

    contentHeight: text.implicitHeight + 4 + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    TextEdit {
        id: text
        objectName: "transcriptText"
        x: 24
        y: 4
        width: body.width - 48
        // Rich text only for the line height of 1.6, which a plain TextEdit cannot set.
        text: "<div style=\"line-height:160%\">" + body.escaped(body.transcript) + "</div>"
        textFormat: TextEdit.RichText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font: OrvaneTheme.type.body.fontAt(16)
        color: OrvaneTheme.colors.ink
        selectionColor: OrvaneTheme.colors.accentSoft
        selectedTextColor: OrvaneTheme.colors.ink
    }
}
