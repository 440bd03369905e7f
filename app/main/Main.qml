import QtQuick
import QtQuick.Window

// Root view. Until the start-up sequence exists it is an empty, themed surface.
Window {
    id: root
    objectName: "orvaneRoot"
    title: "Orvane"
    width: 1280
    height: 720
    minimumWidth: 720
    minimumHeight: 600
    visible: false
    color: "#1c1b19"
}
