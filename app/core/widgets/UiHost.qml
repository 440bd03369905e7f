import QtQuick
import Orvane

// The app-wide host of dialogs, sheet menus, side flyouts and file dialogs. The frame mounts it
// once, filling the window above the routes; `promptsProvider` reaches it from anywhere, and
// every open prompt shows here as its own view, the newest on top.
Item {
    id: host
    objectName: "uiHost"

    // The open prompts, for tests and for the frame.
    readonly property alias service: service

    PromptService {
        id: service
        overlay: host
    }

    Repeater {
        model: service

        delegate: Loader {
            required property PromptRequest request
            required property url view

            width: host.width
            height: host.height
            Component.onCompleted: setSource(view, { request: request })
        }
    }
}
