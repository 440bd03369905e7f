import QtQuick
import QtQuick.Layouts
import Orvane

// The folder import's progress under a screen's search field (FolderImportBannerModel): the
// scanning line over a moving bar, "Importing notes… 3/7" with its percentage over a filled bar,
// or the closing message alone. It takes no room while no import has anything to say.
Item {
    id: banner
    objectName: "folderImportBanner"

    FolderImportBannerModel { id: vm }

    visible: vm.active
    implicitHeight: vm.active ? panel.implicitHeight + 4 + 6 : 0

    Rectangle {
        id: panel
        x: 22
        y: 4
        width: banner.width - 44
        implicitHeight: content.implicitHeight + 24
        height: implicitHeight
        radius: 14
        color: OrvaneTheme.colors.accentSoft
        Accessible.role: Accessible.StatusBar
        Accessible.name: vm.line

        ColumnLayout {
            id: content
            x: 16
            y: 12
            width: panel.width - 32
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 12

                Text {
                    objectName: "folderImportLine"
                    Layout.fillWidth: true
                    text: vm.line
                    wrapMode: Text.Wrap
                    font: OrvaneTheme.type.ui.font
                    color: OrvaneTheme.colors.ink
                }
                Text {
                    objectName: "folderImportPercent"
                    visible: vm.percentText.length > 0
                    text: vm.percentText
                    font: OrvaneTheme.type.mono.font
                    color: OrvaneTheme.colors.muted
                }
            }

            Item {
                id: track
                objectName: "folderImportBar"
                Layout.fillWidth: true
                implicitHeight: 3
                visible: vm.showsBar
                clip: true

                Rectangle {
                    anchors.fill: parent
                    radius: 1.5
                    color: OrvaneTheme.colors.hairline
                }
                Rectangle {
                    objectName: "folderImportFill"
                    visible: !vm.indeterminate
                    width: track.width * vm.progress
                    height: track.height
                    radius: 1.5
                    color: OrvaneTheme.colors.accent
                }
                // Scanning has no fraction: a segment sweeps across instead.
                Rectangle {
                    id: sweep
                    visible: vm.indeterminate
                    width: track.width * 0.3
                    height: track.height
                    radius: 1.5
                    color: OrvaneTheme.colors.accent
                    NumberAnimation on x {
                        running: vm.indeterminate && banner.visible
                        from: -sweep.width
                        to: track.width
                        duration: 1400
                        loops: Animation.Infinite
                    }
                }
            }
        }
    }
}
