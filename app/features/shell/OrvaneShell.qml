import QtQuick
import Orvane

// The view of the shell routes. Below 840 logical pixels of width the routed page fills it; from
// 840 on it lays out, left to right, the navigation rail (68), the list column with the routed
// page (a third of the width, 320 to 400), a 1-pixel divider and the reading host. The routed
// pages live in one navigator whichever layout applies, so they keep their state when the window
// crosses the line.
//
// Left and right arrow keys that the focused view inside leaves alone step through the notes of
// the current list; the shell never takes the focus itself.
Item {
    id: shell
    objectName: "orvaneShell"

    /// The router's entry of this shell.
    property string shellKey
    /// The room the frame leaves at the top for the caption bar.
    property real frameTopInset: 48

    readonly property bool expanded: controller.expanded

    ShellController {
        id: controller
        shellKey: shell.shellKey
        width: shell.width
    }

    Keys.onPressed: (event) => {
        event.accepted = controller.handleArrowKey(event.key, event.modifiers, event.isAutoRepeat)
    }

    // Under everything, so it gets only what the views leave alone: the mouse's back button.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: controller.handleBack()
    }

    OrvaneNavRail {
        objectName: "navRail"
        visible: controller.expanded
        width: controller.railWidth
        height: parent.height
        topInset: controller.leftPaneTopInset
        activeEntry: controller.activeEntry
        settingsPip: controller.settingsPip
        onEntryChosen: (entry) => controller.navigate(entry)
    }

    Item {
        id: listColumn
        objectName: "listColumn"
        x: controller.expanded ? controller.railWidth : 0
        width: controller.expanded ? controller.listColumnWidth : shell.width
        height: parent.height
        clip: controller.expanded

        RouterStack {
            objectName: "shellStack"
            anchors.fill: parent
            shellKey: shell.shellKey
            pageTopInset: controller.expanded ? controller.leftPaneTopInset : shell.frameTopInset
        }
    }

    Rectangle {
        objectName: "paneDivider"
        visible: controller.expanded
        x: listColumn.x + listColumn.width
        width: controller.dividerWidth
        height: parent.height
        color: OrvaneTheme.colors.hairline
    }

    Loader {
        objectName: "readingHostLoader"
        active: controller.expanded
        x: listColumn.x + listColumn.width + controller.dividerWidth
        width: Math.max(0, shell.width - x)
        height: parent.height
        sourceComponent: Component {
            NoteReadingHost {
                settingsRoute: controller.settingsRoute
                topInset: shell.frameTopInset
            }
        }
    }
}
