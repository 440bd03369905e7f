import QtQuick
import Orvane

// The transcript panel's header actions: "Re-transcribe" when the recording is on this device,
// which closes the panel with "retranscribe" for the pane to go on, and the copy button.
Row {
    id: actions

    property string transcript
    property bool canRetranscribe: false
    property var flyout

    spacing: 4

    HeaderTextButton {
        objectName: "retranscribeButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: actions.canRetranscribe
        iconName: "refresh"
        label: "Re-transcribe"
        onClicked: if (actions.flyout) actions.flyout.close("retranscribe")
    }
    CopyIconButton {
        anchors.verticalCenter: parent.verticalCenter
        copyText: actions.transcript
    }
}
