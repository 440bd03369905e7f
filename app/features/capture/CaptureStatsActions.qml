import QtQuick
import QtQuick.Controls
import Orvane

// The capture statistics panel's copy action: a tap copies the Markdown report, a long press the
// JSON one.
AbstractButton {
    id: button
    objectName: "statsCopyButton"

    property string markdown
    property string json

    focusPolicy: Qt.StrongFocus
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    Accessible.name: model.label
    onClicked: model.copyMarkdown()
    onPressAndHold: model.copyJson()

    StatsCopyButtonModel {
        id: model
        markdown: button.markdown
        json: button.json
    }

    background: Rectangle {
        // The round touch feedback of radius 24 around the label.
        anchors.centerIn: parent
        width: 48
        height: 48
        radius: 24
        color: button.hovered || button.down ? OrvaneTheme.hoverColor : "transparent"
        border.width: button.visualFocus ? 2 : 0
        border.color: OrvaneTheme.colors.accent
    }

    contentItem: Row {
        spacing: 6

        OrvaneIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: model.icon
            size: 16
            color: OrvaneTheme.colors.accent
        }
        Text {
            objectName: "statsCopyLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: model.label
            font: OrvaneTheme.type.mono.font
            color: OrvaneTheme.colors.accent
        }
    }
}
