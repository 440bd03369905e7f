import QtQuick
import Orvane

// The right-hand column of the two-pane layout: one view chosen by ReadingHostModel from the pane
// state (a settings screen, the capture, a new note, the placeholder, or the selected note's
// editor, version history or reading pane), below the frame's top inset, under the paper grain.
Item {
    id: host
    objectName: "readingHost"

    /// The shell's location begins "/settings".
    property bool settingsRoute: false
    /// The room the frame leaves at the top for the caption bar.
    property real topInset: 48

    ReadingHostModel {
        id: model
        settingsRoute: host.settingsRoute
    }

    KeyedView {
        objectName: "readingHostView"
        anchors.fill: parent
        anchors.topMargin: host.topInset
        viewType: model.viewType
        viewKey: model.viewKey
        arguments: model.viewArguments
        fallbackType: "RoutePlaceholder"

        GrainOverlay {
            z: 1
            opacity: 0.035
        }
    }
}
