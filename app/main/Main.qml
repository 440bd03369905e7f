import QtQuick
import QtQuick.Window
import Orvane

// The application root: the window and the frame's layers around the routed page. From the
// outside in, the keyboard shortcuts wrap everything; then, from the bottom up: the routed page
// (the shell or a full-window page, each leaving 48 pixels at the top for the caption bar), the
// overlay layer (dialogs, menus and flyouts of the UiHost, the toast, and the note player's
// overlay), the capture mini bar, the database-recovery prompt, the boot splash, and on top of
// everything the caption bar, so the window can be moved and closed whatever covers it.
//
// The host positions and shows the window once start-up has returned.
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

    OrvaneAppController {
        id: app
        window: root
    }

    DesktopShortcuts {
        anchors.fill: parent

        RouterStack {
            objectName: "rootStack"
            anchors.fill: parent
            pageTopInset: 48
        }

        Item {
            objectName: "overlayLayer"
            anchors.fill: parent

            // The note player's own overlay, under the dialogs and toasts.
            Item {
                anchors.fill: parent
                AudioPlayerOverlay {
                    anchors.fill: parent
                }
            }
            UiHost {
                anchors.fill: parent
            }
            ToastHost {
                anchors.fill: parent
            }
        }

        CaptureMiniBar {
            anchors.fill: parent
        }

        DbRecoveryGate {
            anchors.fill: parent
        }

        BootSplash {
            id: splash
            anchors.fill: parent
        }

        // Over the splash, whose palette is always dark, the buttons are drawn for a dark surface.
        DesktopWindowChrome {
            anchors.fill: parent
            dark: splash.visible || OrvaneTheme.dark
            ink: splash.visible ? splash.ink : OrvaneTheme.colors.ink
        }
    }
}
