import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// A sheet menu of the UiHost: a popup card of entries at its target. A click on an entry (or
// Enter on the one picked with the arrow keys) chooses it; Escape and a click outside close the
// menu without a choice.
Item {
    id: view

    required property SheetMenuRequest request

    Popup {
        id: menu
        objectName: "sheetMenu"

        // The entry under the pointer or picked with the arrow keys.
        property int current: -1
        readonly property point origin: view.request.position(Qt.size(width, height), Qt.size(view.width, view.height))

        modal: true
        dim: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        padding: 0
        topPadding: 8
        bottomPadding: 8
        width: view.request.menuWidth(entries.naturalWidth)
        height: Math.min(implicitHeight, view.height - 16)
        x: origin.x
        y: origin.y

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100; easing.type: Easing.InCubic }
        }

        background: Item {
            SoftShadow {
                anchors.fill: parent
                radius: 14
                blur: 16
                offsetY: 4
                color: Qt.rgba(0, 0, 0, 0.28)
            }
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: OrvaneTheme.colors.surface
            }
        }

        contentItem: Flickable {
            id: scroller
            Accessible.role: Accessible.PopupMenu
            focus: true
            clip: true
            implicitHeight: entries.implicitHeight
            contentHeight: entries.implicitHeight
            contentWidth: width
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Keys.onUpPressed: menu.current = menu.current <= 0 ? repeater.count - 1 : menu.current - 1
            Keys.onDownPressed: menu.current = (menu.current + 1) % repeater.count
            Keys.onReturnPressed: view.request.choose(menu.current)
            Keys.onEnterPressed: view.request.choose(menu.current)
            Keys.onSpacePressed: view.request.choose(menu.current)

            Column {
                id: entries

                // The widest entry's own width, which the menu's width steps up from.
                readonly property real naturalWidth: {
                    let widest = 0
                    for (let i = 0; i < repeater.count; ++i) {
                        const item = repeater.itemAt(i)
                        if (item)
                            widest = Math.max(widest, item.implicitWidth)
                    }
                    return widest
                }

                width: scroller.width

                Repeater {
                    id: repeater
                    model: view.request.entries

                    delegate: Item {
                        id: entry

                        required property var modelData
                        required property int index
                        readonly property bool hasIcon: modelData.icon.length > 0
                        readonly property bool hasSubtitle: modelData.subtitle.length > 0
                        readonly property bool hasTrailing: modelData.trailingIcon.length > 0 || modelData.selected
                        readonly property color tone: modelData.destructive ? OrvaneTheme.destructiveColor
                                                                           : OrvaneTheme.colors.accent

                        objectName: "sheetMenuEntry" + index
                        width: entries.width
                        implicitWidth: 32 + (hasIcon ? 18 + 14 : 0) + texts.implicitWidth
                                       + (hasTrailing ? 12 + (modelData.trailingIcon.length > 0 ? 16 : 8) : 0)
                        implicitHeight: Math.max(40, row.implicitHeight + 20)
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: modelData.label

                        Rectangle {
                            anchors.fill: parent
                            visible: menu.current === entry.index
                            color: OrvaneTheme.hoverColor
                        }

                        RowLayout {
                            id: row
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 16
                            anchors.topMargin: 10
                            anchors.bottomMargin: 10
                            spacing: 0

                            OrvaneIcon {
                                visible: entry.hasIcon
                                icon: entry.modelData.icon
                                size: 18
                                color: entry.tone
                                Layout.alignment: entry.hasSubtitle ? Qt.AlignTop : Qt.AlignVCenter
                                // Raised a little, to sit on the label's middle rather than its box's.
                                transform: Translate { y: entry.hasSubtitle ? 0 : -2 }
                            }
                            Item {
                                visible: entry.hasIcon
                                implicitWidth: 14
                            }

                            ColumnLayout {
                                id: texts
                                Layout.fillWidth: true
                                Layout.alignment: entry.hasSubtitle ? Qt.AlignTop : Qt.AlignVCenter
                                spacing: 2

                                Text {
                                    Layout.fillWidth: true
                                    text: entry.modelData.label
                                    elide: Text.ElideRight
                                    font: OrvaneTheme.type.title.fontAt(15)
                                    color: entry.modelData.destructive ? OrvaneTheme.destructiveColor
                                                                       : OrvaneTheme.colors.ink
                                }
                                Text {
                                    Layout.fillWidth: true
                                    visible: entry.hasSubtitle
                                    text: entry.modelData.subtitle
                                    elide: Text.ElideRight
                                    font: OrvaneTheme.type.mono.font
                                    color: OrvaneTheme.colors.muted
                                }
                            }

                            Item {
                                visible: entry.hasTrailing
                                implicitWidth: 12
                            }
                            OrvaneIcon {
                                visible: entry.modelData.trailingIcon.length > 0
                                icon: entry.modelData.trailingIcon
                                size: 16
                                color: OrvaneTheme.colors.accent
                                Layout.alignment: Qt.AlignVCenter
                            }
                            // The selection mark: an accent dot with a soft glow.
                            Item {
                                objectName: "sheetMenuSelectedMark"
                                visible: entry.modelData.selected && entry.modelData.trailingIcon.length === 0
                                implicitWidth: 8
                                implicitHeight: 8
                                Layout.alignment: Qt.AlignVCenter
                                SoftShadow {
                                    anchors.fill: parent
                                    radius: 4
                                    blur: 8
                                    color: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                                   OrvaneTheme.colors.accent.b, 0.5)
                                }
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 4
                                    color: OrvaneTheme.colors.accent
                                }
                            }
                        }

                        MouseArea {
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onEntered: menu.current = entry.index
                            onExited: if (menu.current === entry.index) menu.current = -1
                            onClicked: view.request.choose(entry.index)
                        }
                    }
                }
            }
        }

        onOpened: view.request.markShown()
        onClosed: view.request.finish()
    }

    Connections {
        target: view.request
        function onCloseRequested() { menu.close() }
    }

    Component.onCompleted: menu.open()
}
