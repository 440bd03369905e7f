import QtQuick
import Orvane

// The splash over the whole window while the note store opens, always in the dark palette. It
// takes every click, also while it fades; the caption bar above it still works.
Item {
    id: splash
    objectName: "bootSplash"

    /// The splash's ink, for what is drawn over it.
    readonly property color ink: model.colors.ink

    visible: model.shown
    opacity: model.visible ? 1 : 0

    Behavior on opacity {
        NumberAnimation {
            duration: model.fadeDuration
            easing.type: Easing.Bezier
            easing.bezierCurve: PageTransition.opacityCurve
        }
    }

    BootSplashController {
        id: model
    }

    Rectangle {
        anchors.fill: parent
        color: model.colors.background
    }

    GrainOverlay {
        color: model.colors.ink
    }

    Image {
        objectName: "bootSplashPicture"
        anchors.centerIn: parent
        width: 264
        height: 264
        source: "qrc:/Orvane/resources/icon/orvane_splash.png"
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }

    MouseArea {
        objectName: "bootSplashInputShield"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: (wheel) => wheel.accepted = true
    }
}
