import QtQuick
import Orvane

// The editor fields' caret: 2 wide in the accent colour, blinking while the field has the focus.
Rectangle {
    id: caret

    /// The text field whose caret this is.
    required property TextEdit field

    width: 2
    color: OrvaneTheme.colors.accent
    visible: field.activeFocus && field.selectionStart === field.selectionEnd
    onVisibleChanged: if (visible) { opacity = 1; blink.restart() }

    SequentialAnimation on opacity {
        id: blink
        running: caret.visible
        loops: Animation.Infinite
        PauseAnimation { duration: 500 }
        PropertyAction { value: 0 }
        PauseAnimation { duration: 500 }
        PropertyAction { value: 1 }
    }
}
