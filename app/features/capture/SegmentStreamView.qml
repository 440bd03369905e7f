import QtQuick
import QtQuick.Layouts
import Orvane

// The transcript that the cloud service streams back segment by segment: each newest segment
// reveals over about the time the service took to send it, the earlier ones stand as plain
// paragraphs, and a bar under the text counts the completed segments.
Item {
    id: view

    // The segment texts streamed so far.
    property var chunks: []
    property real chunkIndex: 0
    property real chunkTotal: 0
    required property TranscriptViewState viewState

    // Read from the list itself, never from a property bound to it, so that a new segment's text
    // is there when its flowing text is created.
    function newestOf(list) { return list.length > 0 ? list[list.length - 1] : "" }
    function shown() { viewState.chunksShown(chunks.length, newestOf(chunks).length) }
    // The view is built once the scroller inside it is complete and hears the scroll to the end.
    property bool built: false
    onChunksChanged: if (built) shown()
    Component.onCompleted: Qt.callLater(() => { built = true; shown() })

    opacity: 0
    NumberAnimation on opacity {
        to: 1
        duration: 400
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TranscriptScroller {
            id: scroller
            objectName: "streamScroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            follow: view.viewState.streamFollow
            fadeTop: 0.12
            fadeBottom: 0.1
            spacing: 10

            // The earlier segments, shown whole; drawn like the newest one so that a segment keeps
            // its lines when the next one arrives.
            Repeater {
                model: Math.max(0, view.chunks.length - 1)
                delegate: FlowingText {
                    required property int index
                    width: parent.width
                    text: view.chunks[index]
                    font: OrvaneTheme.type.body.fontAt(18)
                    lineHeight: OrvaneTheme.type.body.lineHeightAt(18, 1.7)
                    color: OrvaneTheme.colors.ink
                    visibleTop: scroller.viewTop - y
                    visibleHeight: scroller.height
                }
            }

            // The newest segment; a new key makes a new text that starts its own reveal.
            Repeater {
                model: view.chunks.length > 0 ? [view.viewState.chunkFlowKey] : []
                delegate: FlowingText {
                    objectName: "streamNewest"
                    width: parent.width
                    text: view.newestOf(view.chunks)
                    paced: view.viewState.pacedChunk(view.newestOf(view.chunks).length)
                    paceMs: view.viewState.chunkPaceMs
                    font: OrvaneTheme.type.body.fontAt(18)
                    lineHeight: OrvaneTheme.type.body.lineHeightAt(18, 1.7)
                    color: OrvaneTheme.colors.ink
                    visibleTop: scroller.viewTop - y
                    visibleHeight: scroller.height
                }
            }
        }

        EstimateProgressBar {
            objectName: "segmentBar"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            fraction: CaptureProgressText.segmentFraction(view.chunkIndex, view.chunkTotal)
        }

        Text {
            objectName: "segmentCaption"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: CaptureProgressText.segmentCaption(view.chunkIndex, view.chunkTotal)
            font: OrvaneTheme.type.ui.fontAt(13)
            color: OrvaneTheme.colors.muted
        }
    }
}
