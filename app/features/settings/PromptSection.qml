import QtQuick
import QtQuick.Controls
import Orvane

// One prompt of the prompt settings page: its label with "Reset to default" at the right end,
// its description, and the multi-line field that edits it.
Column {
    id: section

    /// "OUTLINE", "PROSE" or "SUMMARY".
    property string label
    property string description
    /// The field's text as the page's model holds it.
    property string text

    /// The user edited the field.
    signal edited(string text)
    /// "Reset to default" was tapped.
    signal resetRequested()

    width: parent ? parent.width : implicitWidth
    spacing: 6

    Item {
        width: parent.width
        height: Math.max(labelText.implicitHeight, reset.implicitHeight)

        Text {
            id: labelText
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: section.label
            font: OrvaneTheme.type.eyebrow.font
            color: OrvaneTheme.colors.muted
            Accessible.role: Accessible.Heading
        }
        AbstractButton {
            id: reset
            objectName: section.objectName + "Reset"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            padding: 4
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.name: "Reset to default"
            contentItem: Text {
                text: "Reset to default"
                font: OrvaneTheme.type.ui.fontAt(12.5)
                color: OrvaneTheme.colors.accent
            }
            background: Rectangle {
                radius: 6
                color: reset.hovered || reset.down ? OrvaneTheme.hoverColor : "transparent"
                border.width: reset.visualFocus ? 2 : 0
                border.color: OrvaneTheme.colors.accent
            }
            onClicked: section.resetRequested()
        }
    }
    Text {
        width: parent.width
        text: section.description
        wrapMode: Text.Wrap
        font: OrvaneTheme.type.ui.fontAt(12.5)
        color: OrvaneTheme.colors.muted
    }
    TextArea {
        id: field
        objectName: section.objectName + "Field"
        width: parent.width
        topPadding: 12
        bottomPadding: 12
        leftPadding: 14
        rightPadding: 14
        // At least five lines tall; it grows with its text.
        height: Math.max(implicitHeight,
                         topPadding + bottomPadding + 5 * OrvaneTheme.type.body.lineHeightAt(15, 1.5))
        text: section.text
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font: OrvaneTheme.type.body.fontAt(15)
        color: OrvaneTheme.colors.ink
        selectByMouse: true
        selectionColor: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                OrvaneTheme.colors.accent.b, 0.3)
        selectedTextColor: OrvaneTheme.colors.ink
        Accessible.name: section.label
        onTextChanged: section.edited(text)

        background: Rectangle {
            radius: 12
            color: OrvaneTheme.colors.surface
            border.width: field.activeFocus ? 1.5 : 1
            border.color: field.activeFocus ? OrvaneTheme.colors.accent : OrvaneTheme.colors.hairline
        }
        cursorDelegate: Rectangle {
            width: 2
            color: OrvaneTheme.colors.accent
            visible: field.cursorVisible
        }
    }
}
