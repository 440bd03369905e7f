import QtQuick
import Orvane

// The live transcript while recording and transcribing: new words fade in, the view keeps to
// the end unless the reader scrolls away, and its top fades out.
Item {
    id: view

    property string text
    required property TranscriptViewState viewState
    // Whether the "Latest" pill may show (the screen allows it while recording or transcribing).
    property bool latestAllowed: true

    function shown() { viewState.liveShown(text.length) }
    // The view is built once the scroller inside it is complete and hears the scroll to the end.
    property bool built: false
    onTextChanged: if (built) shown()
    Component.onCompleted: Qt.callLater(() => { built = true; shown() })

    opacity: 0
    NumberAnimation on opacity {
        to: 1
        duration: 600
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    TranscriptScroller {
        id: scroller
        objectName: "liveScroller"
        anchors.fill: parent
        follow: view.viewState.liveFollow
        pillAllowed: view.latestAllowed
        fadeTop: 0.16

        FlowingText {
            objectName: "liveText"
            width: parent.width
            text: view.text
            paced: false
            paceMs: 5000
            font: OrvaneTheme.type.body.fontAt(18)
            lineHeight: OrvaneTheme.type.body.lineHeightAt(18, 1.7)
            color: OrvaneTheme.colors.muted
            visibleTop: scroller.viewTop - y
            visibleHeight: scroller.height
        }
    }
}
