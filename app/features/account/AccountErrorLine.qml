import QtQuick
import Orvane

// The error line of an account page: 16 pixels under the last field, in the error red; gone
// while there is no message.
Item {
    id: line

    property string text

    width: parent ? parent.width : implicitWidth
    height: visible ? message.implicitHeight + 16 : 0
    visible: text.length > 0

    Text {
        id: message
        objectName: "accountError"
        y: 16
        width: parent.width
        text: line.text
        wrapMode: Text.Wrap
        font: OrvaneTheme.type.ui.fontAt(13.5)
        color: OrvaneTheme.errorTextColor
        Accessible.role: Accessible.AlertMessage
    }
}
