import QtQuick
import QtQuick.Controls
import Orvane

// The card of a note whose capture never finished: what is missing, and the action that can
// finish it.
Rectangle {
    id: card
    objectName: "pendingCard"

    required property ReadingPaneModel pane

    visible: model.kind.length > 0
    implicitHeight: visible ? column.implicitHeight + 28 : 0
    radius: 14
    color: OrvaneTheme.colors.accentSoft

    PendingCardModel {
        id: model
        pane: card.pane
    }

    Column {
        id: column
        x: 16
        y: 14
        width: card.width - 32

        Text {
            text: "Not finished"
            font: OrvaneTheme.type.uiStrong.fontAt(14)
            color: OrvaneTheme.colors.accent
        }
        Item {
            width: 1
            height: 6
        }
        Text {
            objectName: "pendingCardMessage"
            width: parent.width
            text: model.message
            wrapMode: Text.Wrap
            lineHeight: 1.5
            font: OrvaneTheme.type.body.fontAt(14)
            color: OrvaneTheme.colors.muted
        }
        Item {
            width: 1
            height: 12
            visible: model.hasAction
        }
        AbstractButton {
            id: action
            objectName: "pendingCardAction"
            visible: model.hasAction
            focusPolicy: Qt.StrongFocus
            leftPadding: 16
            rightPadding: 16
            topPadding: 10
            bottomPadding: 10
            Accessible.name: model.actionLabel
            onClicked: model.act()
            background: Rectangle {
                radius: 14
                color: OrvaneTheme.colors.accent
                border.width: action.visualFocus ? 2 : 0
                border.color: OrvaneTheme.colors.ink
            }
            contentItem: Row {
                spacing: 8
                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: model.actionIcon
                    size: 16
                    color: OrvaneTheme.colors.surface
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: model.actionLabel
                    font: OrvaneTheme.type.uiStrong.fontAt(14)
                    color: OrvaneTheme.colors.surface
                }
            }
        }
    }
}
