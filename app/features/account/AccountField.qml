import QtQuick
import QtQuick.Controls
import Orvane

// A labelled field of an account page: the caption in the muted colour, 6 pixels, then a filled,
// outlined one-line field with 16-pixel text whose border and cursor take the accent while it
// has the focus. A password field hides its text behind "•" and carries the eye button.
//
//   AccountField {
//       label: "Email"
//       text: vm.email
//       readOnly: vm.busy
//       onTextEdited: vm.email = text
//       onAccepted: nextField.focusField()
//   }
Column {
    id: field

    property string label
    property alias text: input.text
    /// Obscures the text and shows the eye button.
    property bool password: false
    /// The password's text shows in clear (the page's one flag).
    property bool revealed: false
    property bool readOnly: false
    property alias inputMethodHints: input.inputMethodHints
    /// The text field itself.
    readonly property alias input: input

    /// The user changed the text.
    signal textEdited()
    /// Enter in the field.
    signal accepted()
    /// The eye button.
    signal eyeClicked()

    function focusField() {
        input.forceActiveFocus()
    }

    width: parent ? parent.width : implicitWidth
    topPadding: 18
    spacing: 6

    Text {
        width: parent.width
        text: field.label
        elide: Text.ElideRight
        font: OrvaneTheme.type.ui.fontAt(13)
        color: OrvaneTheme.colors.muted
    }

    TextField {
        id: input
        width: parent.width
        readOnly: field.readOnly
        echoMode: field.password && !field.revealed ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        leftPadding: 14
        rightPadding: field.password ? 48 : 14
        topPadding: 13
        bottomPadding: 13
        font: OrvaneTheme.type.ui.fontAt(16)
        color: OrvaneTheme.colors.ink
        selectionColor: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g, OrvaneTheme.colors.accent.b, 0.3)
        selectedTextColor: OrvaneTheme.colors.ink
        Accessible.name: field.label
        onTextEdited: field.textEdited()
        onAccepted: field.accepted()

        background: Rectangle {
            implicitHeight: 50
            radius: 12
            color: OrvaneTheme.colors.surface
            border.width: input.activeFocus ? 1.5 : 1
            border.color: input.activeFocus ? OrvaneTheme.colors.accent : OrvaneTheme.colors.hairline
        }

        cursorDelegate: Rectangle {
            width: 2
            color: OrvaneTheme.colors.accent
            visible: input.cursorVisible
            SequentialAnimation on opacity {
                running: input.cursorVisible
                loops: Animation.Infinite
                PropertyAction { value: 1 }
                PauseAnimation { duration: 530 }
                PropertyAction { value: 0 }
                PauseAnimation { duration: 530 }
            }
        }

        AccountEyeButton {
            objectName: "accountEye"
            visible: field.password
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            revealed: field.revealed
            onClicked: field.eyeClicked()
        }
    }
}
