import QtQuick
import QtQuick.Controls
import Orvane

// A settings row that does something when tapped: the title (in `color`, the accent unless the
// caller gives another), the subtitle under it and, when given, a trailing view at the right
// end. The whole row is one tap target.
//
//   SettingsActionRow {
//       title: "Trash"
//       subtitle: "Restore or permanently remove deleted notes."
//       color: OrvaneTheme.colors.ink           // plain navigation rows
//       onClicked: vm.openTrash()
//   }
//   SettingsActionRow { title: "About"; trailing: vm.aboutPip ? pipView : null }   // Component { SettingsPip {} }
AbstractButton {
    id: row
    objectName: "settingsActionRow"

    /// The title's text.
    property string title
    /// The line under the title; none when empty.
    property string subtitle
    /// The title's colour: the accent for a call to action (the default), ink for navigation,
    /// the destructive colour for irreversible actions.
    property color color: OrvaneTheme.colors.accent
    /// An optional view at the row's right end; it never takes the place of the subtitle.
    property Component trailing: null

    width: parent ? parent.width : implicitWidth
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    leftPadding: 24
    rightPadding: 24
    topPadding: 14
    bottomPadding: 14
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: title
    Accessible.description: subtitle

    background: SettingsRowBackground {
        down: row.down
        hovered: row.hovered
        visualFocus: row.visualFocus
    }

    contentItem: Item {
        implicitHeight: Math.max(texts.implicitHeight, trailingView.height)

        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: trailingView.active ? trailingView.left : parent.right
            anchors.rightMargin: trailingView.active ? 12 : 0
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                objectName: "settingsRowTitle"
                width: parent.width
                text: row.title
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.title.fontAt(17)
                color: row.color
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
        Loader {
            id: trailingView
            objectName: "settingsRowTrailing"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            active: row.trailing !== null
            visible: active
            sourceComponent: row.trailing
        }
    }
}
