import QtQuick
import QtQuick.Controls
import Orvane

// One choice of a group (the theme, the start-up shelf): the title, the subtitle when given,
// and while `selected` the glowing accent dot at the right end. The whole row is one tap target.
//
//   SettingsSelectableRow { title: "Dark"; selected: vm.themeMode === "dark"; onClicked: vm.setThemeMode("dark") }
AbstractButton {
    id: row
    objectName: "settingsSelectableRow"

    property string title
    /// The line under the title; none when empty.
    property string subtitle
    property bool selected: false

    width: parent ? parent.width : implicitWidth
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 24
    rightPadding: 24
    topPadding: 14
    bottomPadding: 14
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.checkable: true
    Accessible.checked: selected

    background: SettingsRowBackground {
        down: row.down
        hovered: row.hovered
        visualFocus: row.visualFocus
    }

    contentItem: Item {
        implicitHeight: texts.implicitHeight

        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: mark.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                objectName: "settingsRowTitle"
                width: parent.width
                text: row.title
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.title.fontAt(17)
                color: OrvaneTheme.colors.ink
            }
            Text {
                objectName: "settingsRowSubtitle"
                width: parent.width
                visible: row.subtitle.length > 0
                text: row.subtitle
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.ui.fontAt(12.5)
                color: OrvaneTheme.colors.muted
            }
        }
        SettingsPip {
            id: mark
            objectName: "settingsRowSelectedMark"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: row.selected
        }
    }
}
