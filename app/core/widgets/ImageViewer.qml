import QtQuick
import QtQuick.Controls
import Orvane

// The image viewer of the UiHost: a note's image over the window darkened to 92 % black, fitted
// inside the window, with wheel and pinch zoom around the pointer, panning, the close button at
// the top right and the alternative text as a caption at the bottom. A tap on the image fades the
// close button and caption out or in (160 ms); hidden, they do not react. Escape closes it.
Item {
    id: view

    required property ImageViewerRequest request
    // The viewer's state (ImageViewerModel).
    readonly property var viewer: request.model

    Popup {
        id: popup
        objectName: "imageViewer"

        modal: true
        dim: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        x: 0
        y: 0
        width: view.width
        height: view.height
        padding: 0

        Overlay.modal: Rectangle {
            objectName: "imageViewerBackdrop"
            color: Qt.rgba(0, 0, 0, 0.92)
            Behavior on opacity { NumberAnimation { duration: 150 } }
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150; easing.type: Easing.OutCubic }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150; easing.type: Easing.InCubic }
        }

        background: Item {}

        contentItem: Item {
            id: layer
            objectName: "imageViewerLayer"
            clip: true
            Accessible.role: Accessible.Dialog
            Accessible.name: view.viewer.alt

            onWidthChanged: view.viewer.viewport = Qt.size(width, height)
            onHeightChanged: view.viewer.viewport = Qt.size(width, height)

            // The pan-and-zoom layer: the window's size, moved and scaled by the model.
            Item {
                id: content
                objectName: "imageViewerContent"
                width: layer.width
                height: layer.height
                transformOrigin: Item.TopLeft
                x: view.viewer.offsetX
                y: view.viewer.offsetY
                scale: view.viewer.scale

                Image {
                    id: picture
                    objectName: "imageViewerImage"
                    anchors.fill: parent
                    source: view.viewer.source
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    smooth: true
                    visible: !view.viewer.failed
                    Accessible.role: Accessible.Graphic
                    Accessible.name: view.viewer.alt
                    onStatusChanged: view.viewer.setFailed(status === Image.Error)
                }

                Text {
                    id: fallback
                    objectName: "imageViewerFallback"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, Math.max(0, parent.width - 48))
                    visible: view.viewer.failed
                    text: view.viewer.fallbackText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: OrvaneTheme.type.body.font
                    lineHeight: OrvaneTheme.type.body.lineHeight
                    lineHeightMode: Text.FixedHeight
                    color: OrvaneTheme.colors.muted
                }

                // Taps count on the picture (or what stands in for it), not on the backdrop.
                Item {
                    objectName: "imageViewerPicture"
                    anchors.centerIn: parent
                    width: view.viewer.failed ? fallback.width : picture.paintedWidth
                    height: view.viewer.failed ? fallback.height : picture.paintedHeight

                    TapHandler {
                        onTapped: view.viewer.toggleChrome()
                    }
                }
            }

            DragHandler {
                target: null
                onActiveChanged: if (active) view.viewer.beginGesture()
                onTranslationChanged: view.viewer.panTo(translation)
            }

            PinchHandler {
                target: null
                onActiveChanged: if (active) view.viewer.beginGesture()
                onActiveScaleChanged: view.viewer.pinchTo(activeScale, centroid.position)
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                onWheel: (wheel) => view.viewer.wheel(Qt.point(wheel.x, wheel.y), wheel.pixelDelta, wheel.angleDelta)
            }

            AbstractButton {
                id: closeButton
                objectName: "imageViewerClose"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 16
                anchors.rightMargin: 16
                implicitWidth: 40
                implicitHeight: 40
                opacity: view.viewer.chromeVisible ? 1 : 0
                enabled: view.viewer.chromeVisible
                visible: opacity > 0
                focusPolicy: Qt.StrongFocus
                Accessible.name: "Close"
                ToolTip.visible: hovered
                ToolTip.delay: 500
                ToolTip.text: "Close"
                onClicked: view.request.close()

                Behavior on opacity { NumberAnimation { duration: 160 } }

                background: Item {
                    SoftShadow {
                        anchors.fill: parent
                        anchors.margins: -1
                        radius: width / 2
                        blur: 14
                        color: Qt.rgba(0, 0, 0, 0.54)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: Qt.rgba(0, 0, 0, 0.45)
                        border.width: closeButton.visualFocus ? 2 : 0
                        border.color: "white"
                    }
                }
                contentItem: Item {
                    OrvaneIcon {
                        anchors.centerIn: parent
                        icon: "close"
                        size: 24
                        color: "white"
                    }
                }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }

            Item {
                id: caption
                objectName: "imageViewerCaption"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 24
                height: pill.height
                opacity: view.viewer.chromeVisible ? 1 : 0
                enabled: view.viewer.chromeVisible
                visible: view.viewer.hasCaption && opacity > 0

                Behavior on opacity { NumberAnimation { duration: 160 } }

                Item {
                    id: pill
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    width: captionText.width + 28
                    height: captionText.height + 16

                    SoftShadow {
                        anchors.fill: parent
                        anchors.margins: -1
                        radius: Math.min(width, height) / 2
                        blur: 14
                        color: Qt.rgba(0, 0, 0, 0.54)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: Math.min(width, height) / 2
                        color: Qt.rgba(0, 0, 0, 0.45)
                    }
                    TextShadow {
                        anchors.fill: captionText
                        anchors.margins: -margin
                        text: captionText.text
                        font: captionText.font
                        blur: 10
                        color: Qt.rgba(0, 0, 0, 0.87)
                    }
                    TextShadow {
                        anchors.fill: captionText
                        anchors.margins: -margin
                        text: captionText.text
                        font: captionText.font
                        blur: 3
                        color: Qt.rgba(0, 0, 0, 0.54)
                    }
                    Text {
                        id: captionText
                        objectName: "imageViewerCaptionText"
                        x: 14
                        y: 8
                        width: Math.min(implicitWidth, Math.max(0, caption.width - 28))
                        text: view.viewer.alt
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font: OrvaneTheme.type.ui.font
                        color: "white"
                    }
                }
            }
        }

        onOpened: view.request.markShown()
        onClosed: view.request.finish()
    }

    Connections {
        target: view.request
        function onCloseRequested() { popup.close() }
    }

    Component.onCompleted: popup.open()
}
