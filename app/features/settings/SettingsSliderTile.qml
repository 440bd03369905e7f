import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// A setting chosen on a slider: the title with the current value at the right end, the subtitle,
// and the slider below, which reports every step it moves to, also while dragging. With
// `letterScale` a small and a large "A" stand at the slider's ends (the text size).
//
//   SettingsSliderTile {
//       title: "Segment length"; valueText: vm.segmentText
//       from: 20; to: 45; stepSize: 5; value: vm.segmentSeconds
//       onValueMoved: (value) => vm.setSegmentSeconds(value)
//   }
Item {
    id: tile
    objectName: "settingsSliderTile"

    property string title
    property string subtitle
    /// The current value as shown at the title's right end.
    property string valueText
    property real from: 0
    property real to: 1
    property real stepSize: 0
    property real value: 0
    /// A small and a large letter at the slider's ends.
    property bool letterScale: false

    /// The slider moved to `value` (one of its steps).
    signal valueMoved(real value)

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        x: 24
        y: 14
        width: tile.width - 48
        spacing: 2

        RowLayout {
            width: parent.width
            spacing: 12

            Text {
                objectName: "settingsTileTitle"
                Layout.fillWidth: true
                text: tile.title
                wrapMode: Text.Wrap
                font: OrvaneTheme.type.title.fontAt(17)
                color: OrvaneTheme.colors.ink
            }
            Text {
                objectName: "settingsSliderValue"
                Layout.alignment: Qt.AlignVCenter
                text: tile.valueText
                font: OrvaneTheme.type.mono.font
                color: OrvaneTheme.colors.accent
            }
        }
        Text {
            width: parent.width
            visible: tile.subtitle.length > 0
            text: tile.subtitle
            wrapMode: Text.Wrap
            font: OrvaneTheme.type.ui.fontAt(12.5)
            color: OrvaneTheme.colors.muted
        }
        RowLayout {
            width: parent.width
            spacing: 10

            Text {
                visible: tile.letterScale
                Layout.alignment: Qt.AlignVCenter
                text: "A"
                font: OrvaneTheme.type.body.fontAt(13)
                color: OrvaneTheme.colors.muted
            }
            Slider {
                id: slider
                objectName: "settingsSlider"
                Layout.fillWidth: true
                from: tile.from
                to: tile.to
                stepSize: tile.stepSize
                snapMode: Slider.SnapAlways
                live: true
                value: tile.value
                focusPolicy: Qt.StrongFocus
                Accessible.name: tile.title
                onMoved: tile.valueMoved(value)

                background: Item {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - 2
                    implicitWidth: 200
                    implicitHeight: 4
                    width: slider.availableWidth
                    height: 4
                    Rectangle {
                        anchors.fill: parent
                        radius: 2
                        color: OrvaneTheme.colors.hairline
                    }
                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: OrvaneTheme.colors.accent
                    }
                }
                handle: Item {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    implicitWidth: 20
                    implicitHeight: 20
                    Rectangle {
                        anchors.centerIn: parent
                        width: 40
                        height: 40
                        radius: 20
                        visible: slider.pressed || slider.visualFocus
                        color: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g,
                                       OrvaneTheme.colors.accent.b, 0.15)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: OrvaneTheme.colors.accent
                    }
                }
            }
            Text {
                visible: tile.letterScale
                Layout.alignment: Qt.AlignVCenter
                text: "A"
                font: OrvaneTheme.type.body.fontAt(22)
                color: OrvaneTheme.colors.muted
            }
        }
    }
}
