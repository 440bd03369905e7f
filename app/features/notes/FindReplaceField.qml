import QtQuick
import QtQuick.Controls
import Orvane

// A one-line field of the find-and-replace dialog: the text in the reading face at 17, a faint
// hint, a hairline underline that turns to the accent while the field has the focus, and an
// accent cursor.
TextField {
    id: field

    property string hint

    leftPadding: 0
    rightPadding: 0
    topPadding: 6
    bottomPadding: 6
    font: OrvaneTheme.type.body.fontAt(17)
    color: OrvaneTheme.colors.ink
    selectionColor: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g, OrvaneTheme.colors.accent.b, 0.3)
    selectedTextColor: OrvaneTheme.colors.ink
    Accessible.name: hint

    background: Item {
        implicitHeight: 36
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: field.activeFocus ? 1.5 : 1
            color: field.activeFocus ? OrvaneTheme.colors.accent : OrvaneTheme.colors.hairline
        }
    }

    cursorDelegate: Rectangle {
        width: 2
        color: OrvaneTheme.colors.accent
        visible: field.cursorVisible
        SequentialAnimation on opacity {
            running: field.cursorVisible
            loops: Animation.Infinite
            PropertyAction { value: 1 }
            PauseAnimation { duration: 530 }
            PropertyAction { value: 0 }
            PauseAnimation { duration: 530 }
        }
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: field.length === 0 && field.preeditText.length === 0
        text: field.hint
        font: OrvaneTheme.type.body.font
        color: OrvaneTheme.colors.muted
        opacity: 0.6
    }
}
