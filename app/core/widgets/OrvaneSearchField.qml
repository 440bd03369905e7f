import QtQuick
import QtQuick.Layouts
import Orvane

// A pill that looks like a search box but takes no text: a tap anywhere reports `tap`, and the
// owner opens its search.
//
//   OrvaneSearchField { placeholder: "Search all notes"; onTap: vm.openSearch() }
Item {
    id: field

    /// The muted text in the pill.
    property string placeholder

    signal tap()

    implicitWidth: pill.implicitWidth + 44
    implicitHeight: pill.implicitHeight + 14
    Accessible.role: Accessible.Button
    Accessible.name: placeholder

    Rectangle {
        id: pill
        anchors.fill: parent
        anchors.leftMargin: 22
        anchors.rightMargin: 22
        anchors.topMargin: 8
        anchors.bottomMargin: 6
        implicitWidth: row.implicitWidth + 28
        implicitHeight: row.implicitHeight + 22
        radius: 14
        color: Qt.rgba(OrvaneTheme.colors.surface.r, OrvaneTheme.colors.surface.g, OrvaneTheme.colors.surface.b, 0.6)
        border.width: 1
        border.color: OrvaneTheme.colors.hairline

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 11
            anchors.bottomMargin: 11
            spacing: 10

            OrvaneIcon {
                icon: "search"
                size: 17
                color: OrvaneTheme.colors.muted
            }
            Text {
                Layout.fillWidth: true
                text: field.placeholder
                elide: Text.ElideRight
                maximumLineCount: 1
                font: OrvaneTheme.type.ui.font
                color: OrvaneTheme.colors.muted
            }
        }
    }

    MouseArea {
        objectName: "searchFieldArea"
        anchors.fill: pill
        cursorShape: Qt.PointingHandCursor
        onClicked: field.tap()
    }
}
