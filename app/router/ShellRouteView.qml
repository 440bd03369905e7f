import QtQuick
import QtQuick.Controls
import Orvane

// The shell route: the navigator of the shell's pages. The two-pane shell lays this navigator out
// beside the navigation rail and the reading pane; until it exists the navigator fills the page.
Item {
    id: shell
    objectName: "shellRoute"

    /// The router's entry of this shell.
    property string shellKey

    RouterStack {
        id: shellStack
        objectName: "shellStack"
        anchors.fill: parent
        shellKey: shell.shellKey
        pageTopInset: shell.StackView.view ? shell.StackView.view.pageTopInset : 0
    }
}
