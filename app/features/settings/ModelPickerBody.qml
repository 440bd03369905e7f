import QtQuick
import QtQuick.Controls
import Orvane

// The language-model picker's body (ModelPickerModel does the work): what the models are for,
// then one row per model, with room below for the bars floating over the window's foot.
Flickable {
    id: body
    objectName: "modelPickerBody"

    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ModelPickerModel {
        id: vm
    }

    Column {
        id: column
        width: body.width

        Text {
            x: 24
            width: parent.width - 48
            bottomPadding: 8
            text: "Structures your transcript into a note on-device. Download the ones you want and click to switch. Remove any to free space."
            wrapMode: Text.Wrap
            lineHeight: 1.4
            font: OrvaneTheme.type.ui.fontAt(12.5)
            color: OrvaneTheme.colors.muted
        }
        Repeater {
            model: vm

            delegate: ModelPickerRow {
                id: row
                required property int index

                width: column.width
                onTapped: vm.tap(index)
                onRemoveClicked: vm.remove(index)
                onStopClicked: vm.stopDownload()
                onUnqueueClicked: vm.dropQueued()
            }
        }
        Item {
            width: 1
            height: vm.bottomInset + 12
        }
    }
}
