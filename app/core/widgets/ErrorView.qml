import QtQuick
import Orvane

// The placeholder of a list or screen whose data failed to load: "Something went wrong." and
// the error's text, in the middle.
//
//   ErrorView { error: vm.loadError }
Item {
    id: view

    /// The error: its text form is shown under the first line.
    property var error

    implicitWidth: message.implicitWidth + 64
    implicitHeight: message.implicitHeight + 64

    Text {
        id: message
        objectName: "errorViewText"
        anchors.fill: parent
        anchors.margins: 32
        text: view.error === undefined || view.error === null ? "Something went wrong."
                                                              : "Something went wrong.\n" + String(view.error)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        font: OrvaneTheme.type.ui.font
        color: OrvaneTheme.colors.muted
    }
}
