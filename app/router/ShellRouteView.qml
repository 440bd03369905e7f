import QtQuick
import QtQuick.Controls
import Orvane

// The shell route: the two-pane shell around the navigator of the shell's pages.
Item {
    id: shell
    objectName: "shellRoute"

    /// The router's entry of this shell.
    property string shellKey

    OrvaneShell {
        anchors.fill: parent
        shellKey: shell.shellKey
        frameTopInset: shell.StackView.view ? shell.StackView.view.pageTopInset : 0
    }
}
