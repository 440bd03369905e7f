import QtQuick
import QtQuick.Window
import Orvane

// A file or folder dialog of the UiHost: Qt's file dialog over the app's window (the desktop's
// own where the platform offers one), answering the chosen local path.
Item {
    id: view

    required property FileDialogRequest request

    Component.onCompleted: request.present(view.Window.window)
}
