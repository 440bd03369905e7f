import QtQuick
import QtQuick.Controls
import Orvane

// The page of a route whose screen is not built yet: the view's name and the location.
Rectangle {
    id: placeholder
    objectName: "routePlaceholder"

    property string viewName
    property string location

    color: OrvaneTheme.colors.background

    Column {
        anchors.top: parent.top
        anchors.topMargin: (placeholder.StackView.view ? placeholder.StackView.view.pageTopInset : 0) + 24
        anchors.left: parent.left
        anchors.leftMargin: 32
        anchors.right: parent.right
        anchors.rightMargin: 32
        spacing: 6

        Text {
            objectName: "routePlaceholderView"
            width: parent.width
            text: placeholder.viewName
            font: OrvaneTheme.type.display.font
            color: OrvaneTheme.colors.ink
            elide: Text.ElideRight
        }
        Text {
            objectName: "routePlaceholderLocation"
            width: parent.width
            text: placeholder.location
            font: OrvaneTheme.type.mono.font
            color: OrvaneTheme.colors.muted
            elide: Text.ElideRight
        }
    }
}
