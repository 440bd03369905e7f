import QtQuick
import Orvane

// The capture screen in stage `error`: the failure's title and message, "Go back" and
// "Try again".
Item {
    id: errorView

    required property CaptureStageViewModel stage
    required property CaptureScreenController screen

    CaptureIconButton {
        objectName: "errorLeave"
        x: 12
        y: 8
        icon: errorView.screen.inPane ? "arrowDown" : "back"
        onClicked: errorView.screen.leave()
    }

    Column {
        anchors.centerIn: parent
        width: Math.max(0, parent.width - 80)
        spacing: 12

        Text {
            objectName: "errorTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: errorView.stage.errorTitle
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: OrvaneTheme.colors.ink
            font: OrvaneTheme.type.title.font
        }
        Text {
            objectName: "errorMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: errorView.stage.errorMessage
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: OrvaneTheme.colors.muted
            font: OrvaneTheme.type.ui.fontAt(15)
        }
        Item { width: 1; height: 12 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16

            Item {
                objectName: "goBack"
                width: goBackText.implicitWidth + 24
                height: 40
                Accessible.role: Accessible.Button
                Accessible.name: goBackText.text
                Accessible.onPressAction: errorView.screen.leave()
                Text {
                    id: goBackText
                    anchors.centerIn: parent
                    text: "Go back"
                    color: OrvaneTheme.colors.muted
                    font: OrvaneTheme.type.uiStrong.fontAt(14)
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: errorView.screen.leave()
                }
            }
            Rectangle {
                objectName: "tryAgain"
                width: tryText.implicitWidth + 36
                height: 40
                Accessible.role: Accessible.Button
                Accessible.name: tryText.text
                Accessible.onPressAction: errorView.screen.tryAgain()
                radius: 14
                color: OrvaneTheme.colors.accent
                Text {
                    id: tryText
                    anchors.centerIn: parent
                    text: "Try again"
                    color: OrvaneTheme.colors.surface
                    font: OrvaneTheme.type.uiStrong.fontAt(14)
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: errorView.screen.tryAgain()
                }
            }
        }
    }
}
