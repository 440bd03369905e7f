import QtQuick
import Orvane

// The card of one entry of a list: a note in a notebook, a search result, something in the
// Trash. The title wraps; the preview keeps to one line with an ellipsis; the meta label (a time
// or an age) sits at the top right, after the pin mark when pinned. A selected card sits on the
// soft accent fill. Each gesture reacts only when its owner enables it; a card with none (a
// reorder list's) reacts to nothing but its trailing drag handle.
//
//   NoteCard {
//       width: ListView.view.width
//       title: model.title; preview: model.preview; meta: model.meta
//       tapEnabled: true
//       onTapped: vm.open(index)
//       secondaryTapEnabled: true
//       onSecondaryTapped: (position) => vm.openMenuAt(index, position)
//       trailing: Component { ManualDragHandle { } }
//   }
Item {
    id: card

    property string title
    property string preview
    property string meta
    property bool pinned: false
    property bool selected: false
    /// Which gestures react; the others do nothing.
    property bool tapEnabled: false
    property bool longPressEnabled: false
    property bool secondaryTapEnabled: false
    /// Shown after the card (the drag handle while reordering), or null.
    property Component trailing: null

    signal tapped()
    signal longPressed()
    /// A secondary click, at `position` in window coordinates.
    signal secondaryTapped(point position)

    readonly property bool interactive: tapEnabled || longPressEnabled || secondaryTapEnabled

    implicitWidth: 360
    implicitHeight: Math.max(body.height, trailingSlot.height)
    Accessible.role: Accessible.Button
    Accessible.name: title

    Item {
        id: body
        objectName: "noteCardBody"
        width: card.width - (trailingSlot.item ? trailingSlot.width + 4 : 0)
        height: column.implicitHeight + 26 + (card.selected ? 4 : 0)

        Rectangle {
            objectName: "noteCardFill"
            anchors.fill: parent
            anchors.leftMargin: card.selected ? 12 : 0
            anchors.rightMargin: card.selected ? 12 : 0
            anchors.topMargin: card.selected ? 2 : 0
            anchors.bottomMargin: card.selected ? 2 : 0
            radius: card.selected ? 14 : 0
            color: card.selected ? OrvaneTheme.colors.accentSoft
                                 : area.containsMouse && card.interactive ? OrvaneTheme.hoverColor : "transparent"
        }

        // Selected or not, the texts stand 24 in from the card's sides: the fill's 12 of margin
        // and 12 of padding, or 24 of padding without it.
        Column {
            id: column
            x: 24
            y: card.selected ? 15 : 13
            width: Math.max(0, body.width - 48 - 44)
            spacing: 4

            Text {
                objectName: "noteCardTitle"
                width: parent.width
                text: card.title
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.title.font
                lineHeight: OrvaneTheme.type.title.lineHeight
                lineHeightMode: Text.FixedHeight
                color: OrvaneTheme.colors.ink
            }
            Text {
                objectName: "noteCardPreview"
                width: parent.width
                text: card.preview
                maximumLineCount: 1
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                font: OrvaneTheme.type.ui.fontAt(13.5)
                lineHeight: OrvaneTheme.type.ui.lineHeightAt(13.5, 1.45)
                lineHeightMode: Text.FixedHeight
                color: OrvaneTheme.colors.muted
            }
        }

        Row {
            objectName: "noteCardMetaRow"
            anchors.right: parent.right
            anchors.rightMargin: 24
            y: column.y + 2
            spacing: 6

            OrvaneIcon {
                objectName: "noteCardPin"
                visible: card.pinned
                anchors.verticalCenter: parent.verticalCenter
                icon: "pin"
                size: 13
                color: OrvaneTheme.colors.accent
            }
            Text {
                objectName: "noteCardMeta"
                anchors.verticalCenter: parent.verticalCenter
                text: card.meta
                font: OrvaneTheme.type.mono.font
                color: OrvaneTheme.colors.muted
            }
        }

        MouseArea {
            id: area
            objectName: "noteCardArea"
            anchors.fill: parent
            enabled: card.interactive
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: card.tapEnabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onPressAndHold: (mouse) => {
                // Without a long-press action, holding and letting go is still a tap.
                if (mouse.button !== Qt.LeftButton || !card.longPressEnabled) {
                    mouse.accepted = false
                    return
                }
                card.longPressed()
            }
            onClicked: (mouse) => {
                if (mouse.button === Qt.RightButton) {
                    if (card.secondaryTapEnabled)
                        card.secondaryTapped(area.mapToItem(null, mouse.x, mouse.y))
                } else if (card.tapEnabled) {
                    card.tapped()
                }
            }
        }
    }

    Loader {
        id: trailingSlot
        objectName: "noteCardTrailing"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: body.verticalCenter
        sourceComponent: card.trailing
        active: card.trailing !== null
    }
}
