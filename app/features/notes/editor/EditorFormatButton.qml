import QtQuick
import QtQuick.Controls
import Orvane

// One button of the editor's format bar. It never takes the focus, so the body keeps its focus
// and selection while the bar is used.
AbstractButton {
    id: button

    /// What a screen reader and the tooltip say.
    property string label
    property bool showTooltip: false

    implicitWidth: 44
    implicitHeight: 44
    focusPolicy: Qt.NoFocus
    Accessible.name: label
    ToolTip.visible: showTooltip && hovered
    ToolTip.text: label
    ToolTip.delay: 500

    background: Rectangle {
        radius: 22
        color: button.enabled && (button.hovered || button.down) ? OrvaneTheme.hoverColor : "transparent"
    }
}
