import QtQuick
import Orvane

// A scrolling transcript that keeps to its end while its follow state says so: growth scrolls
// it down (ease-out) once the new text is laid out, scrolling up away from the end shows the
// "Latest" pill, and its edges fade into the background. Its children are stacked in a column
// inside the side and top insets.
Item {
    id: scroller

    required property FollowState follow
    // Whether the pill may show at all (the live transcript shows it only in some stages).
    property bool pillAllowed: true
    // Shares of the height over which the top and bottom edges fade out.
    property real fadeTop: 0.16
    property real fadeBottom: 0
    property color fadeColor: OrvaneTheme.colors.background
    property real sideInset: 34
    property real topInset: 24
    property real bottomInset: 8
    property real spacing: 0
    default property alias content: column.data
    readonly property alias flickable: flick
    // The column's top in the scroll view's visible area, for FlowingText.visibleTop.
    readonly property real viewTop: flick.contentY - topInset

    Flickable {
        id: flick
        objectName: "transcriptFlick"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + scroller.topInset + scroller.bottomInset
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        onContentYChanged: scroller.follow.scrolled(Math.max(0, contentHeight - height), contentY)
        onMovementStarted: toEnd.stop()

        Column {
            id: column
            x: scroller.sideInset
            y: scroller.topInset
            width: Math.max(0, flick.width - 2 * scroller.sideInset)
            spacing: scroller.spacing
        }
    }

    NumberAnimation {
        id: toEnd
        target: flick
        property: "contentY"
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
    }

    function scrollToEnd(durationMs) {
        // The column places new text only when the next frame is prepared; the extent must include it.
        column.forceLayout()
        const end = Math.max(0, flick.contentHeight - flick.height)
        toEnd.stop()
        if (end <= flick.contentY)
            return
        toEnd.from = flick.contentY
        toEnd.to = end
        toEnd.duration = durationMs
        toEnd.start()
    }

    Connections {
        target: scroller.follow
        // After the current turn, when the new text has been laid out and the extent is known.
        function onScrollToEnd(durationMs) { Qt.callLater(scroller.scrollToEnd, durationMs) }
    }

    Rectangle {
        visible: scroller.fadeTop > 0
        width: parent.width
        height: parent.height * scroller.fadeTop
        gradient: Gradient {
            GradientStop { position: 0; color: scroller.fadeColor }
            GradientStop { position: 1; color: Qt.rgba(scroller.fadeColor.r, scroller.fadeColor.g,
                                                        scroller.fadeColor.b, 0) }
        }
    }

    Rectangle {
        visible: scroller.fadeBottom > 0
        anchors.bottom: parent.bottom
        width: parent.width
        height: parent.height * scroller.fadeBottom
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(scroller.fadeColor.r, scroller.fadeColor.g,
                                                        scroller.fadeColor.b, 0) }
            GradientStop { position: 1; color: scroller.fadeColor }
        }
    }

    LatestPill {
        objectName: "latestPill"
        visible: scroller.pillAllowed && !scroller.follow.following
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        onClicked: scroller.follow.jumpToLatest()
    }
}
