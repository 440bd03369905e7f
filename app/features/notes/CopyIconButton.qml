import QtQuick
import QtQuick.Controls
import Orvane

// A small header button that copies `text`: "Copy" with the copy icon, and "Copied" with a check
// for 1600 ms after the last tap.
//
//   CopyIconButton { text: transcript }
AbstractButton {
    id: button
    objectName: "copyIconButton"

    /// The text a tap copies.
    property string copyText

    focusPolicy: Qt.StrongFocus
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    Accessible.name: model.label
    onClicked: model.tap()

    CopyButtonModel {
        id: model
        text: button.copyText
    }

    background: Rectangle {
        radius: 8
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
            objectName: "copyIconButtonLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: model.label
            font: OrvaneTheme.type.mono.font
            color: OrvaneTheme.colors.accent
        }
    }
}
