import QtQuick
import Orvane

// An image of a note's text: scaled down to the width (never up), at most 360 high, with rounded
// corners and 6 above and below. Its alternative text (or "[image]") stands in its place while it
// loads, its failure text when it cannot be had. A click opens the image viewer on it.
Item {
    id: inlineImage

    /// The image provider's address of the image (NoteImages.url).
    property url url
    property string alt
    property string placeholder
    property string failureText
    property orvaneTextStyle style: OrvaneTheme.type.body
    property real fontSize: 0
    /// The colour around the image, in which its corners are cut.
    property color paper: OrvaneTheme.colors.background

    readonly property bool ready: picture.status === Image.Ready && picture.implicitWidth > 0
        && picture.implicitHeight > 0

    // The width the image takes when nothing narrows it (a table column sizes itself by it).
    implicitWidth: ready ? Math.min(picture.implicitWidth, picture.implicitWidth * 360 / picture.implicitHeight)
                         : stand.implicitWidth
    implicitHeight: 6 + (ready ? picture.height : stand.height) + 6
    height: implicitHeight

    Image {
        id: picture
        objectName: "inlineImage"
        y: 6
        source: inlineImage.url
        asynchronous: true
        cache: true
        smooth: true
        mipmap: true
        fillMode: Image.PreserveAspectFit
        visible: inlineImage.ready
        width: inlineImage.ready
            ? Math.min(implicitWidth, inlineImage.width, implicitWidth * 360 / implicitHeight) : 0
        height: inlineImage.ready ? width * implicitHeight / implicitWidth : 0
        Accessible.role: Accessible.Graphic
        Accessible.name: inlineImage.alt

        // The corners are cut by a frame in the paper's colour whose inner edge is the image's
        // outline with 8-px corners (no shader effect needed).
        Rectangle {
            x: -4
            y: -4
            width: parent.width + 8
            height: parent.height + 8
            radius: 12
            color: "transparent"
            border.width: 4
            border.color: inlineImage.paper
        }

        MouseArea {
            objectName: "inlineImageTap"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: NoteImages.showViewer(picture.source, inlineImage.alt)
        }
    }

    Text {
        id: stand
        objectName: "inlineImageText"
        y: 6
        width: inlineImage.width
        visible: !inlineImage.ready
        text: picture.status === Image.Error ? inlineImage.failureText : inlineImage.placeholder
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: inlineImage.style.family
        font.pointSize: inlineImage.style.fontAt(inlineImage.fontSize > 0 ? inlineImage.fontSize
                                                                          : inlineImage.style.baseSize).pointSize
        font.italic: true
        color: OrvaneTheme.colors.muted
    }
}
