import QtQuick
import Orvane

// A band at the top of a scrolling list that fades rows out as they scroll under the screen's
// header, instead of cutting them. Absent at the top of the list, it grows with the vertical
// scroll offset and is full from `fadeHeight` on; horizontal scrolling leaves it alone, and it
// lets every click through.
//
//   TopScrollFade {
//       flickable: list
//       color: OrvaneTheme.colors.background
//       ListView { id: list; anchors.fill: parent; ... }
//   }
Item {
    id: fade

    /// The scrolling view whose vertical offset drives the band.
    property Flickable flickable
    /// The page's background, which the band fades from.
    property color color: OrvaneTheme.colors.background
    property real fadeHeight: 28
    /// The band's current opacity.
    readonly property real fadeOpacity: tracker.opacity

    default property alias content: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }

    ScrollFade {
        id: tracker
        offset: fade.flickable ? fade.flickable.contentY - fade.flickable.originY : 0
        extent: fade.fadeHeight
    }

    Rectangle {
        objectName: "topScrollFadeBand"
        width: fade.width
        height: fade.fadeHeight
        visible: tracker.opacity > 0
        opacity: tracker.opacity
        gradient: Gradient {
            GradientStop { position: 0; color: fade.color }
            GradientStop { position: 1; color: Qt.rgba(fade.color.r, fade.color.g, fade.color.b, 0) }
        }
    }
}
