import QtQuick
import QtQuick.Controls
import Orvane

// Search over every note: the back button, the query field (focused on opening) and, under a
// hairline, the results as note cards (SearchModel does the work). A tap on a card opens its note.
Rectangle {
    id: screen
    objectName: "searchScreen"

    color: OrvaneTheme.colors.background
    // The navigator focuses the page itself as its entrance starts; the field keeps the focus, so
    // that nothing typed right after opening the screen is lost.
    onActiveFocusChanged: if (activeFocus) field.forceActiveFocus()

    SearchModel {
        id: vm
    }

    Item {
        id: header
        y: screen.StackView.view ? screen.StackView.view.pageTopInset : 0
        width: screen.width
        height: 56

        ReadingPaneIconButton {
            id: back
            objectName: "searchBack"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "back"
            label: "Back"
            onClicked: vm.back()
        }
        OrvaneIcon {
            id: searchIcon
            anchors.left: back.right
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            icon: "search"
            size: 18
            color: OrvaneTheme.colors.muted
        }
        TextField {
            id: field
            objectName: "searchField"
            anchors.left: searchIcon.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            focus: true
            leftPadding: 0
            rightPadding: 0
            topPadding: 8
            bottomPadding: 8
            placeholderText: "Search your notes"
            placeholderTextColor: OrvaneTheme.colors.muted
            font: OrvaneTheme.type.body.fontAt(17)
            color: OrvaneTheme.colors.ink
            selectionColor: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                    OrvaneTheme.colors.accent.b, 0.3)
            selectedTextColor: OrvaneTheme.colors.ink
            background: null
            Accessible.name: "Search your notes"
            onTextChanged: vm.text = text
            Component.onCompleted: forceActiveFocus()
        }
    }

    Rectangle {
        id: divider
        anchors.top: header.bottom
        width: screen.width
        height: 1
        color: OrvaneTheme.colors.hairline
    }

    Item {
        id: body
        anchors.top: divider.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        EmptyView {
            objectName: "searchMessage"
            anchors.fill: parent
            visible: vm.status === "hint" || vm.status === "empty"
            message: vm.message
        }
        LoadingView {
            anchors.fill: parent
            visible: vm.status === "loading"
        }
        ErrorView {
            anchors.fill: parent
            visible: vm.status === "error"
            error: vm.errorText
        }

        ListView {
            id: results
            objectName: "searchResults"
            anchors.fill: parent
            visible: vm.status === "results"
            clip: true
            topMargin: 8
            bottomMargin: 8
            boundsBehavior: Flickable.StopAtBounds
            model: vm.results
            ScrollBar.vertical: ScrollBar { }

            delegate: NoteCard {
                required property int index
                required property string entryId
                required title
                required preview
                required meta
                required selected

                objectName: "searchResult" + index
                width: ListView.view.width
                tapEnabled: true
                onTapped: vm.open(index)
            }
        }
    }

    GrainOverlay { }
}
