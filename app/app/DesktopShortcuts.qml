import QtQuick
import Orvane

// Wraps the whole frame with the app-wide keyboard shortcuts. It takes the keyboard focus when the
// app starts, so the shortcuts work before anything else is focused, and gets every key press
// that the focused view leaves unhandled.
Item {
    id: shortcuts
    objectName: "desktopShortcuts"

    default property alias content: body.data

    focus: true
    Keys.onPressed: (event) => { event.accepted = model.handleKey(event.key, event.modifiers) }
    Component.onCompleted: forceActiveFocus()

    DesktopShortcutsModel {
        id: model
        window: shortcuts.Window.window
    }

    Item {
        id: body
        anchors.fill: parent
    }
}
