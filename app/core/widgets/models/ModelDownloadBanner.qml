import QtQuick
import QtQuick.Layouts
import Orvane

// The running, failed or stopped model download inside the screens that offer downloads
// (ModelDownloadBannerModel decides what shows). It takes no room while nothing downloads.
//
//   ModelDownloadBanner { width: parent.width - 40; x: 20 }
Item {
    id: banner
    objectName: "modelDownloadBanner"

    ModelDownloadBannerModel { id: vm }

    implicitHeight: vm.shown ? box.implicitHeight : 0
    height: implicitHeight
    visible: vm.shown
    clip: true

    Rectangle {
        id: box
        width: parent.width
        implicitHeight: column.implicitHeight + 24
        radius: 14
        color: OrvaneTheme.colors.accentSoft

        ColumnLayout {
            id: column
            x: 16
            y: 12
            width: box.width - 32
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                Text {
                    objectName: "modelDownloadHeadline"
                    Layout.fillWidth: true
                    text: vm.headline
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: OrvaneTheme.type.ui.font
                    color: OrvaneTheme.colors.ink
                }
                Text {
                    objectName: "modelDownloadPercent"
                    visible: vm.status === "downloading"
                    text: vm.percentText
                    font: OrvaneTheme.type.mono.font
                    color: OrvaneTheme.colors.muted
                }
                Item {
                    objectName: "modelDownloadCancel"
                    visible: vm.cancellable
                    implicitWidth: 16
                    implicitHeight: 16
                    Accessible.role: Accessible.Button
                    Accessible.name: "Stop download"

                    OrvaneIcon {
                        anchors.centerIn: parent
                        icon: "close"
                        size: 16
                        color: OrvaneTheme.colors.muted
                    }
                    TapHandler { margin: 8; onTapped: vm.cancel() }
                    HoverHandler { margin: 8; cursorShape: Qt.PointingHandCursor }
                }
                Text {
                    objectName: "modelDownloadRetry"
                    visible: vm.status === "error"
                    text: "Retry"
                    font: OrvaneTheme.type.uiStrong.font
                    color: OrvaneTheme.colors.accent
                    Accessible.role: Accessible.Button
                    Accessible.name: text

                    TapHandler { margin: 6; onTapped: vm.retry() }
                    HoverHandler { margin: 6; cursorShape: Qt.PointingHandCursor }
                }
            }

            // 3 px with rounded ends: filled to the fraction, or a sweeping segment before the
            // first bytes arrive.
            Rectangle {
                id: track
                objectName: "modelDownloadBar"
                visible: vm.status === "downloading"
                Layout.fillWidth: true
                Layout.preferredHeight: 3
                radius: 1.5
                color: OrvaneTheme.colors.hairline
                clip: true

                Rectangle {
                    objectName: "modelDownloadFill"
                    visible: !vm.indeterminate
                    width: track.width * Math.max(0, Math.min(1, vm.progress))
                    height: track.height
                    radius: 1.5
                    color: OrvaneTheme.colors.accent
                }
                Rectangle {
                    id: sweep
                    objectName: "modelDownloadSweep"
                    visible: vm.indeterminate
                    width: track.width * 0.32
                    height: track.height
                    radius: 1.5
                    color: OrvaneTheme.colors.accent

                    NumberAnimation on x {
                        running: sweep.visible
                        loops: Animation.Infinite
                        from: -sweep.width
                        to: track.width
                        duration: 1400
                        easing.type: Easing.InOutQuad
                    }
                }
            }

            Text {
                objectName: "modelDownloadQueued"
                visible: vm.queuedText.length > 0
                Layout.fillWidth: true
                text: vm.queuedText
                elide: Text.ElideRight
                font: OrvaneTheme.type.mono.font
                color: OrvaneTheme.colors.muted
            }
        }
    }
}
