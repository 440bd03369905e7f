import QtQuick
import QtQuick.Controls
import Orvane

// The Trash (TrashModel does the work): a header with the back button, "Trash" and, while
// anything is in it, "Empty" (a ring while it empties); under it the trashed notebooks, folders
// and notes. A tap on an entry opens its menu below it, a right-click at the pointer. As a route
// the page lies under the paper grain; embedded in the settings pane it does not.
Rectangle {
    id: screen
    objectName: "trashScreen"

    /// Shown inside the settings pane rather than as a route.
    property bool embedded: false

    color: OrvaneTheme.colors.background

    TrashModel {
        id: vm
        embedded: screen.embedded
    }

    Item {
        id: header
        y: screen.StackView.view ? screen.StackView.view.pageTopInset : 0
        width: screen.width
        height: 56

        ReadingPaneIconButton {
            id: back
            objectName: "trashBack"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "back"
            label: "Back"
            onClicked: vm.close()
        }
        Text {
            objectName: "trashTitle"
            anchors.left: back.right
            anchors.leftMargin: 6
            anchors.right: trailing.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "Trash"
            elide: Text.ElideRight
            font: OrvaneTheme.type.title.fontAt(18)
            color: OrvaneTheme.colors.ink
        }

        Item {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: vm.hasEntries ? emptyButton.implicitWidth : 0
            height: 40
            visible: vm.hasEntries

            ProgressRing {
                objectName: "trashEmptyingRing"
                anchors.centerIn: parent
                visible: vm.emptying
                width: 18
                height: 18
                stroke: 2.2
                color: OrvaneTheme.destructiveColor
            }
            AbstractButton {
                id: emptyButton
                objectName: "trashEmpty"
                anchors.fill: parent
                visible: !vm.emptying
                focusPolicy: Qt.StrongFocus
                leftPadding: 12
                rightPadding: 12
                Accessible.name: "Empty"
                onClicked: vm.emptyTrash()

                background: Rectangle {
                    radius: 20
                    color: emptyButton.hovered || emptyButton.down ? OrvaneTheme.hoverColor : "transparent"
                    border.width: emptyButton.visualFocus ? 2 : 0
                    border.color: OrvaneTheme.colors.accent
                }
                contentItem: Text {
                    text: "Empty"
                    verticalAlignment: Text.AlignVCenter
                    font: OrvaneTheme.type.uiStrong.fontAt(15)
                    color: OrvaneTheme.destructiveColor
                }
            }
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        LoadingView {
            anchors.fill: parent
            visible: vm.status === "loading"
        }
        ErrorView {
            anchors.fill: parent
            visible: vm.status === "error"
            error: vm.errorText
        }
        EmptyView {
            objectName: "trashEmptyMessage"
            anchors.fill: parent
            visible: vm.status === "empty"
            message: "Trash is empty."
        }

        TopScrollFade {
            anchors.fill: parent
            flickable: list
            color: OrvaneTheme.colors.background
            visible: vm.status === "list"

            ListView {
                id: list
                objectName: "trashList"
                anchors.fill: parent
                clip: true
                topMargin: 6
                bottomMargin: 32
                boundsBehavior: Flickable.StopAtBounds
                model: vm.rows
                ScrollBar.vertical: ScrollBar { }

                delegate: Loader {
                    id: row

                    required property int index
                    required property string kind
                    required property string title
                    required property string preview
                    required property string meta

                    objectName: "trashRow" + index
                    width: ListView.view.width
                    sourceComponent: kind === "section" ? sectionLabel : card

                    Component {
                        id: sectionLabel
                        Item {
                            implicitHeight: label.implicitHeight + 22
                            Text {
                                id: label
                                x: 24
                                y: 14
                                width: parent.width - 48
                                text: row.title
                                font: OrvaneTheme.type.eyebrow.font
                                color: OrvaneTheme.colors.muted
                            }
                        }
                    }
                    Component {
                        id: card
                        NoteCard {
                            id: noteCard
                            title: row.title
                            preview: row.preview
                            meta: row.meta
                            tapEnabled: true
                            secondaryTapEnabled: true
                            onTapped: vm.openMenu(row.index, noteCard)
                            onSecondaryTapped: (position) => vm.openMenuAt(row.index, position)
                        }
                    }
                }
            }
        }
    }

    GrainOverlay {
        visible: !screen.embedded
    }
}
