import QtQuick
import Orvane

// The note as the language model shapes it: the draft grows in place, fading in, and the view
// keeps to its end unless the reader scrolls away; both edges fade out.
Item {
    id: view

    property string text
    required property TranscriptViewState viewState

    function shown() { viewState.shapedShown(text.length) }
    // The view is built once the scroller inside it is complete and hears the scroll to the end.
    property bool built: false
    onTextChanged: if (built) shown()
    Component.onCompleted: Qt.callLater(() => { built = true; shown() })

    opacity: 0
    NumberAnimation on opacity {
        to: 1
        duration: 500
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    TranscriptScroller {
        id: scroller
        objectName: "shapedScroller"
        anchors.fill: parent
        follow: view.viewState.shapedFollow
        fadeTop: 0.16
        fadeBottom: 0.1

        FlowingText {
            objectName: "shapedText"
            width: parent.width
            text: view.text
            paced: false
            font: OrvaneTheme.type.body.fontAt(18)
            lineHeight: OrvaneTheme.type.body.lineHeightAt(18, 1.7)
            color: OrvaneTheme.colors.ink
            visibleTop: scroller.viewTop - y
            visibleHeight: scroller.height
        }
    }
}
