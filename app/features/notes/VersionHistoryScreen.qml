import QtQuick
import QtQuick.Controls
import Orvane

// The saved versions of one note (VersionHistoryModel does the work): a header with the back
// button, "VERSION HISTORY" and "Clear", then the versions newest first. A tile opens the version
// in the side panel, from where it can be restored. As the page of "/note/:id/versions" it lies
// under the paper grain; inside the reading host (`embedded`) it does not.
Rectangle {
    id: screen
    objectName: "versionHistoryScreen"

    property string noteId
    property bool embedded: false

    color: OrvaneTheme.colors.background

    VersionHistoryModel {
        id: history
        objectName: "versionHistoryModel"
        noteId: screen.noteId
        embedded: screen.embedded
    }

    Item {
        id: page
        anchors.fill: parent
        anchors.topMargin: screen.StackView.view ? screen.StackView.view.pageTopInset : 0

        // Header: 8 at the left, top and right, 2 below.
        Item {
            id: header
            x: 8
            y: 8
            width: page.width - 16
            height: 40

            ReadingPaneIconButton {
                id: backButton
                objectName: "versionHistoryBack"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                iconName: "back"
                label: "Back"
                onClicked: history.close()
            }
            Text {
                anchors.left: backButton.right
                anchors.leftMargin: 4
                anchors.right: clearButton.visible ? clearButton.left : parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "VERSION HISTORY"
                elide: Text.ElideRight
                font: OrvaneTheme.type.eyebrow.font
                color: OrvaneTheme.colors.muted
            }
            AbstractButton {
                id: clearButton
                objectName: "versionHistoryClear"
                visible: history.canClear
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 12
                rightPadding: 12
                implicitHeight: 40
                focusPolicy: Qt.StrongFocus
                Accessible.name: "Clear"
                onClicked: history.clear()

                background: Rectangle {
                    radius: 20
                    color: clearButton.hovered || clearButton.down ? OrvaneTheme.hoverColor : "transparent"
                    border.width: clearButton.visualFocus ? 2 : 0
                    border.color: OrvaneTheme.colors.accent
                }
                contentItem: Text {
                    text: "Clear"
                    verticalAlignment: Text.AlignVCenter
                    font: OrvaneTheme.type.uiStrong.fontAt(15)
                    color: OrvaneTheme.colors.accent
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }

        Item {
            id: body
            anchors.top: header.bottom
            anchors.topMargin: 2
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom

            LoadingView {
                anchors.fill: parent
                visible: history.status === "loading"
            }
            ErrorView {
                anchors.fill: parent
                visible: history.status === "error"
                error: history.errorText
            }
            EmptyView {
                objectName: "versionHistoryEmpty"
                anchors.fill: parent
                visible: history.status === "empty"
                message: "No previous versions yet.\n\n"
                         + "A version is saved whenever you edit a note or regenerate it, so you can roll back."
            }

            ListView {
                id: list
                objectName: "versionHistoryList"
                anchors.fill: parent
                visible: history.status === "ready"
                model: history
                spacing: 10
                topMargin: 8
                bottomMargin: 32
                leftMargin: 20
                rightMargin: 20
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: VersionTile {
                    required property int index
                    width: list.width - 40
                    onClicked: history.open(index)
                }
            }
        }
    }

    GrainOverlay {
        anchors.fill: parent
        visible: !screen.embedded
        opacity: 0.035
    }
}
