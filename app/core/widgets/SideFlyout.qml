import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// A side flyout of the UiHost: a full-height panel sliding in from the right edge over the
// window dimmed to half black, with a close button, the caller's title and header actions, the
// body filling the rest and an optional footer. The close button, Escape and a click on the
// backdrop close it without a value.
Item {
    id: view

    required property SideFlyoutRequest request

    // The standard curve, and the same curve played backwards for the way out.
    readonly property var curveIn: OrvaneTheme.motion.bezierCurve
    readonly property var curveOut: [1 - curveIn[2], 1 - curveIn[3], 1 - curveIn[0], 1 - curveIn[1], 1, 1]

    // A view of the caller: it gets the caller's properties it declares, and the flyout as
    // `flyout` when it declares that, so that it can close the flyout with a value.
    function load(loader, url) {
        if (url.toString().length > 0)
            loader.source = url
    }

    Popup {
        id: flyout
        objectName: "sideFlyout"

        // 0 off-screen, 1 in place.
        property real progress: 0

        modal: true
        dim: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        width: view.request.panelWidth(view.width)
        height: view.height
        x: view.width - width * progress
        y: 0
        padding: 0

        Overlay.modal: Rectangle {
            objectName: "sideFlyoutBackdrop"
            color: Qt.rgba(0, 0, 0, 0.5)
            Behavior on opacity {
                NumberAnimation {
                    duration: OrvaneTheme.motion.duration
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: view.curveIn
                }
            }
        }

        enter: Transition {
            NumberAnimation {
                property: "progress"
                from: 0
                to: 1
                duration: OrvaneTheme.motion.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: view.curveIn
            }
        }
        exit: Transition {
            NumberAnimation {
                property: "progress"
                from: 1
                to: 0
                duration: OrvaneTheme.motion.duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: view.curveOut
            }
        }

        background: Item {
            SoftShadow {
                anchors.fill: parent
                blur: 44
                offsetX: -12
                color: Qt.rgba(0, 0, 0, 0.45)
            }
            Rectangle {
                anchors.fill: parent
                color: OrvaneTheme.colors.surface
            }
        }

        contentItem: ColumnLayout {
            spacing: 0
            Accessible.role: Accessible.Pane
            Accessible.name: view.request.title

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.topMargin: 10
                Layout.rightMargin: 18
                Layout.bottomMargin: 6
                spacing: 0

                AbstractButton {
                    id: closeButton
                    objectName: "sideFlyoutClose"
                    implicitWidth: 40
                    implicitHeight: 40
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: "Close"
                    onClicked: view.request.close()

                    background: Rectangle {
                        radius: 20
                        color: closeButton.hovered || closeButton.down ? OrvaneTheme.hoverColor : "transparent"
                        border.width: closeButton.visualFocus ? 2 : 0
                        border.color: OrvaneTheme.colors.accent
                    }
                    contentItem: Item {
                        OrvaneIcon {
                            anchors.centerIn: parent
                            icon: "close"
                            size: 18
                            color: OrvaneTheme.colors.muted
                        }
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }

                Item { implicitWidth: 8 }

                Text {
                    objectName: "sideFlyoutTitle"
                    Layout.fillWidth: true
                    text: view.request.title
                    elide: Text.ElideRight
                    font: OrvaneTheme.type.eyebrow.font
                    color: OrvaneTheme.colors.muted
                }

                Loader {
                    id: actions
                    objectName: "sideFlyoutActions"
                    Layout.alignment: Qt.AlignVCenter
                    onLoaded: view.request.equip(item)
                }
            }

            Loader {
                id: body
                objectName: "sideFlyoutBody"
                Layout.fillWidth: true
                Layout.fillHeight: true
                onLoaded: view.request.equip(item)
            }

            Loader {
                id: footer
                objectName: "sideFlyoutFooter"
                Layout.fillWidth: true
                onLoaded: view.request.equip(item)
            }
        }

        onOpened: view.request.markShown()
        onClosed: view.request.finish()
    }

    Connections {
        target: view.request
        function onCloseRequested() { flyout.close() }
    }

    Component.onCompleted: {
        load(body, request.body)
        load(actions, request.actions)
        load(footer, request.footer)
        flyout.open()
    }
}
