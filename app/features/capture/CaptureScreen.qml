import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// One capture on screen, full window on "/capture" or in the reading pane ("capture-pane"). The
// controller decides everything; this lays out the stage column (top bar, header, orb, centre,
// notice, controls) or, in stage `error`, the error view.
Rectangle {
    id: root
    objectName: "captureScreen"

    // The parameters the route or the pane give (captureScreenArguments).
    property var notebookId
    property var folderId
    property var sourcePath
    property var importNoteId
    property var regenerateNoteId
    property var style
    property bool forceLocal: false
    property bool isVideo: false
    property bool summaryOnly: false
    property bool recordHistory: true
    property bool reopen: false
    property bool inPane: false

    readonly property CaptureStageViewModel stage: screen.stage
    readonly property real topInset: !inPane && StackView.view ? StackView.view.pageTopInset : 0

    // The pane gives the frame; full window the screen has its own ground and grain.
    color: inPane ? "transparent" : OrvaneTheme.colors.background

    CaptureScreenController {
        id: screen
        arguments: ({
            notebookId: root.notebookId, folderId: root.folderId, sourcePath: root.sourcePath,
            importNoteId: root.importNoteId, regenerateNoteId: root.regenerateNoteId, style: root.style,
            forceLocal: root.forceLocal, isVideo: root.isVideo, summaryOnly: root.summaryOnly,
            recordHistory: root.recordHistory, reopen: root.reopen, inPane: root.inPane
        })
    }

    GrainOverlay {
        visible: !root.inPane
        opacity: 0.035
        z: 2
    }

    CaptureErrorView {
        objectName: "captureError"
        visible: root.stage.errorView
        anchors.fill: parent
        anchors.topMargin: root.topInset
        stage: root.stage
        screen: screen
    }

    ColumnLayout {
        objectName: "stageColumn"
        visible: !root.stage.errorView
        anchors.fill: parent
        anchors.topMargin: root.topInset
        spacing: 0

        // Top bar: collapse, and while recording the trash.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            CaptureIconButton {
                objectName: "collapse"
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                icon: "arrowDown"
                onClicked: screen.back()
            }
            CaptureIconButton {
                objectName: "discardRecording"
                visible: root.stage.discardRecordingButton
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                icon: "trash"
                tint: OrvaneTheme.colors.muted
                tooltip: "Discard recording"
                onClicked: screen.confirmDiscardRecording()
            }
        }

        CaptureStageHeader {
            Layout.alignment: Qt.AlignHCenter
            stage: root.stage
        }

        // The orb's square, with room for its halo.
        Item {
            Layout.fillWidth: true
            Layout.topMargin: 30
            Layout.preferredHeight: 111 * 1.78125
            BreathingOrb {
                objectName: "orb"
                anchors.centerIn: parent
                size: 111
                levels: root.stage.levels
                active: root.stage.orbActive
            }
        }

        CaptureStageCentre {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumWidth: 720
            Layout.alignment: Qt.AlignHCenter
            stage: root.stage
            viewState: screen.transcriptState
        }

        // The one notice card.
        Rectangle {
            objectName: "noticeCard"
            readonly property bool wide: root.stage.notice === CaptureStageViewModel.MicrophoneNotice
            visible: root.stage.notice !== CaptureStageViewModel.NoNotice
            Layout.alignment: Qt.AlignHCenter
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
            Layout.fillWidth: wide
            Layout.preferredWidth: wide ? -1 : Math.min(360, root.width - 48)
            Layout.preferredHeight: noticeRow.implicitHeight + 24
            radius: 12
            color: OrvaneTheme.colors.surface
            border.width: 1
            border.color: OrvaneTheme.colors.hairline

            Row {
                id: noticeRow
                anchors.centerIn: parent
                width: parent.width - 28
                spacing: 10
                OrvaneIcon {
                    id: noticeIcon
                    visible: parent.parent.wide
                    icon: "mic"
                    size: 16
                    color: OrvaneTheme.colors.muted
                }
                Text {
                    width: parent.width - (noticeIcon.visible ? noticeIcon.width + parent.spacing : 0)
                    wrapMode: Text.Wrap
                    horizontalAlignment: parent.parent.wide ? Text.AlignLeft : Text.AlignHCenter
                    text: root.stage.noticeText
                    color: OrvaneTheme.colors.muted
                    font: OrvaneTheme.type.ui.fontAt(14)
                    lineHeight: 1.4
                }
            }
        }

        CaptureControls {
            Layout.alignment: Qt.AlignHCenter
            stage: root.stage
            screen: screen
        }

        Item {
            Layout.preferredHeight: 28
        }
    }
}
