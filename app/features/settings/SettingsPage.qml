import QtQuick
import QtQuick.Controls
import Orvane

// The frame every settings page shares: a header with the back button and the title, then the
// page's rows in one scrolling list that fades out under the header. Header and list form one
// column at most 800 wide at the top left, so a page never stretches across a wide window.
// As a route the page has its own surface under the paper grain; inside the settings pane it
// is the bare column, and the pane supplies the surface.
//
//   SettingsPage {
//       title: "General"
//       inPane: screen.inPane
//       SettingsSectionLabel { text: "APPEARANCE" }
//       SettingsSelectableRow { title: "Dark"; selected: vm.themeMode === "dark"; onClicked: vm.setThemeMode("dark") }
//       Item { width: 1; height: 36 }
//   }
//
// Rows take the column's width (`width: parent.width`); pages end their rows with a 36-pixel
// spacer themselves.
Rectangle {
    id: page
    objectName: "settingsPage"

    /// The header's text.
    property string title
    /// Shown inside the settings pane of the two-pane layout rather than as a route.
    property bool inPane: false
    /// The rows, top to bottom.
    default property alias rows: rowColumn.data
    /// The scrolling list of the rows.
    readonly property alias list: flick

    color: inPane ? "transparent" : OrvaneTheme.colors.background

    SettingsPageModel {
        id: frame
        inPane: page.inPane
    }

    Item {
        id: column
        objectName: "settingsColumn"
        y: !page.inPane && page.StackView.view ? page.StackView.view.pageTopInset : 0
        width: Math.min(800, page.width)
        height: page.height - y

        Item {
            id: header
            width: parent.width
            height: 56

            ReadingPaneIconButton {
                id: back
                objectName: "settingsBack"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                iconName: "back"
                label: "Back"
                onClicked: frame.back()
            }
            Text {
                objectName: "settingsTitle"
                anchors.left: back.right
                anchors.leftMargin: 6
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                text: page.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font: OrvaneTheme.type.title.fontAt(18)
                color: OrvaneTheme.colors.ink
                Accessible.role: Accessible.Heading
            }
        }

        TopScrollFade {
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            flickable: flick
            color: OrvaneTheme.colors.background

            Flickable {
                id: flick
                objectName: "settingsList"
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: rowColumn.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: rowColumn
                    width: flick.width
                }
            }
        }
    }

    GrainOverlay {
        visible: !page.inPane
    }
}
