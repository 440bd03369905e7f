import QtQuick
import QtQuick.Window
import Orvane

// The root window. The host positions and shows it once start-up has returned; until the
// application frame exists it holds the themed surface and the app-wide toast host.
Window {
    id: root
    objectName: "orvaneRoot"
    title: "Orvane"
    width: 1280
    height: 720
    minimumWidth: 720
    minimumHeight: 600
    visible: false
    color: OrvaneTheme.colors.background

    ToastHost {
        anchors.fill: parent
    }
}
