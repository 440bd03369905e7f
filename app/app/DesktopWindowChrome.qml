import QtQuick
import Orvane

// The caption bar on top of everything: a 40-pixel strip across the window whose empty part moves
// the window when dragged and maximises or restores it on a double click, without taking the
// clicks that views below it expect; at its right the minimise, maximise or restore, and close
// buttons. Around the window's edges, the handles that resize it.
Item {
    id: chrome
    objectName: "windowChrome"

    readonly property int captionHeight: 40
    readonly property int edge: 5
    /// The brightness and the ink of what the buttons lie on: the theme's, or the splash's.
    property bool dark: OrvaneTheme.dark
    property color ink: OrvaneTheme.colors.ink

    WindowChromeController {
        id: controller
        window: chrome.Window.window
        // The drag area watches the window's own pointer events, so that it takes none of them.
        dragArea: Qt.rect(dragArea.x, dragArea.y, dragArea.width, dragArea.height)
        edgeWidth: chrome.edge
    }

    Item {
        id: strip
        objectName: "captionStrip"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: chrome.captionHeight

        Item {
            id: dragArea
            objectName: "captionDragArea"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: buttons.left
        }

        Row {
            id: buttons
            anchors.top: parent.top
            anchors.right: parent.right

            CaptionButton {
                objectName: "captionMinimize"
                dark: chrome.dark
                ink: chrome.ink
                glyph: "minimize"
                onClicked: controller.minimize()
            }
            CaptionButton {
                objectName: "captionMaximize"
                dark: chrome.dark
                ink: chrome.ink
                glyph: controller.maximized ? "restore" : "maximize"
                onClicked: controller.toggleMaximize()
            }
            CaptionButton {
                objectName: "captionClose"
                dark: chrome.dark
                ink: chrome.ink
                glyph: "close"
                onClicked: controller.close()
            }
        }
    }

    // The resize handles; a maximised window has none.
    component EdgeHandle: MouseArea {
        property int edges
        enabled: !controller.maximized
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onPressed: controller.startResize(edges)
    }

    EdgeHandle {
        objectName: "resizeTop"
        edges: Qt.TopEdge
        anchors {
            top: parent.top
            left: parent.left
            right: parent.right
            leftMargin: chrome.edge * 2
            rightMargin: chrome.edge * 2
        }
        height: chrome.edge
        cursorShape: Qt.SizeVerCursor
    }
    EdgeHandle {
        objectName: "resizeBottom"
        edges: Qt.BottomEdge
        anchors {
            bottom: parent.bottom
            left: parent.left
            right: parent.right
            leftMargin: chrome.edge * 2
            rightMargin: chrome.edge * 2
        }
        height: chrome.edge
        cursorShape: Qt.SizeVerCursor
    }
    EdgeHandle {
        objectName: "resizeLeft"
        edges: Qt.LeftEdge
        anchors {
            left: parent.left
            top: parent.top
            bottom: parent.bottom
            topMargin: chrome.edge * 2
            bottomMargin: chrome.edge * 2
        }
        width: chrome.edge
        cursorShape: Qt.SizeHorCursor
    }
    EdgeHandle {
        objectName: "resizeRight"
        edges: Qt.RightEdge
        anchors {
            right: parent.right
            top: parent.top
            bottom: parent.bottom
            topMargin: chrome.edge * 2
            bottomMargin: chrome.edge * 2
        }
        width: chrome.edge
        cursorShape: Qt.SizeHorCursor
    }
    EdgeHandle {
        edges: Qt.TopEdge | Qt.LeftEdge
        anchors { top: parent.top; left: parent.left }
        width: chrome.edge * 2; height: chrome.edge * 2
        cursorShape: Qt.SizeFDiagCursor
    }
    EdgeHandle {
        edges: Qt.TopEdge | Qt.RightEdge
        anchors { top: parent.top; right: parent.right }
        width: chrome.edge * 2; height: chrome.edge * 2
        cursorShape: Qt.SizeBDiagCursor
    }
    EdgeHandle {
        edges: Qt.BottomEdge | Qt.LeftEdge
        anchors { bottom: parent.bottom; left: parent.left }
        width: chrome.edge * 2; height: chrome.edge * 2
        cursorShape: Qt.SizeBDiagCursor
    }
    EdgeHandle {
        edges: Qt.BottomEdge | Qt.RightEdge
        anchors { bottom: parent.bottom; right: parent.right }
        width: chrome.edge * 2; height: chrome.edge * 2
        cursorShape: Qt.SizeFDiagCursor
    }
}
