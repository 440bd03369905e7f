import QtQuick
import QtQuick.Layouts
import Orvane

// The app-wide toast host: the one toast card, floating at the bottom of the window. Fill the
// window with it, above everything else; `showOrvaneToast` reaches it from anywhere.
Item {
    id: host
    objectName: "toastHost"

    readonly property var toastStyle: OrvaneTheme.toast
    // The service, for tests and for views that hide the toast themselves.
    readonly property alias service: service

    z: 1000

    ToastService {
        id: service
        hostWidth: host.width
        messageFont: host.toastStyle.message.font
    }

    Item {
        id: card
        objectName: "toastCard"

        readonly property bool fixedWidth: service.toastWidth > 0

        width: fixedWidth ? service.toastWidth
                          : Math.max(0, host.width - host.toastStyle.insetLeft - host.toastStyle.insetRight)
        height: row.implicitHeight
        x: fixedWidth ? Math.round((host.width - width) / 2) : host.toastStyle.insetLeft
        y: host.height - host.toastStyle.insetBottom - height
        opacity: 0
        visible: opacity > 0

        // A new toast appears at once; one that goes fades out.
        states: State {
            name: "shown"
            when: service.shown
            PropertyChanges { target: card; opacity: 1 }
        }
        transitions: Transition {
            from: "shown"
            to: ""
            NumberAnimation { property: "opacity"; duration: 150 }
        }

        // The elevation: a soft shadow under the card.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: host.toastStyle.elevation / 2
            anchors.bottomMargin: -host.toastStyle.elevation / 2
            radius: host.toastStyle.radius
            color: Qt.rgba(0, 0, 0, OrvaneTheme.dark ? 0.32 : 0.10)
        }

        Rectangle {
            anchors.fill: parent
            radius: host.toastStyle.radius
            color: host.toastStyle.background
            border.width: host.toastStyle.borderWidth
            border.color: host.toastStyle.borderColor
        }

        RowLayout {
            id: row
            width: card.width
            spacing: 0

            Item { Layout.preferredWidth: 12 }
            Rectangle {
                Layout.preferredWidth: 2
                Layout.fillHeight: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                radius: 1
                color: OrvaneTheme.colors.accent
            }
            Item { Layout.preferredWidth: 12 }

            ProgressRing {
                objectName: "toastProgressRing"
                visible: service.progressRing
                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
            }
            Item {
                visible: service.progressRing
                Layout.preferredWidth: 12
            }

            Text {
                objectName: "toastMessage"
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.bottomMargin: 14
                text: service.message
                wrapMode: Text.Wrap
                font: host.toastStyle.message.font
                lineHeight: host.toastStyle.message.lineHeight
                lineHeightMode: Text.FixedHeight
                color: host.toastStyle.messageColor
            }

            Item {
                objectName: "toastAction"
                visible: service.hasAction
                Layout.fillHeight: true
                Layout.preferredWidth: actionLabel.implicitWidth + 32
                Accessible.role: Accessible.Button
                Accessible.name: service.actionLabel

                Text {
                    id: actionLabel
                    anchors.centerIn: parent
                    text: service.actionLabel
                    font: OrvaneTheme.type.uiStrong.font
                    color: host.toastStyle.actionColor
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: service.triggerAction()
                }
            }
            Item {
                visible: !service.hasAction
                Layout.preferredWidth: 16
            }
        }
    }
}
