import QtQuick
import Orvane

// The placeholder of an empty list or screen: the owner's message in the middle.
//
//   EmptyView { message: "No notes yet." }
Item {
    id: view

    property string message

    implicitWidth: text.implicitWidth + 80
    implicitHeight: text.implicitHeight + 80

    Text {
        id: text
        objectName: "emptyViewText"
        anchors.fill: parent
        anchors.margins: 40
        text: view.message
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        font.family: OrvaneTheme.type.body.font.family
        font.pointSize: OrvaneTheme.type.body.font.pointSize
        font.weight: OrvaneTheme.type.body.font.weight
        font.italic: true
        color: OrvaneTheme.colors.muted
    }
}
