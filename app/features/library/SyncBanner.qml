import QtQuick
import Orvane

// "Syncing your notes…" while the first sync after sync was turned on runs; no room otherwise.
// It opens and closes over 220 ms from its top.
//
//   SyncBanner { shown: vm.firstSyncRunning; width: parent.width }
Item {
    id: banner
    objectName: "syncBanner"

    /// The first sync is running.
    property bool shown: false

    height: shown ? box.height + 10 : 0
    clip: true
    visible: height > 0

    Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

    Rectangle {
        id: box
        x: 20
        y: 4
        width: banner.width - 40
        height: row.implicitHeight + 24
        radius: 14
        color: OrvaneTheme.colors.accentSoft

        Row {
            id: row
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            ProgressRing {
                objectName: "syncBannerRing"
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                stroke: 2
                color: OrvaneTheme.colors.accent
            }
            Text {
                objectName: "syncBannerText"
                anchors.verticalCenter: parent.verticalCenter
                text: "Syncing your notes\u2026"
                font: OrvaneTheme.type.ui.font
                color: OrvaneTheme.colors.ink
            }
        }
    }
}
