import QtQuick
import Orvane

// One icon of the set, `size` square, every stroke in `color`.
//
//   OrvaneIcon { icon: "pen"; size: 18; color: OrvaneTheme.colors.accent }
Image {
    id: view

    /// A name of the icon set (OrvaneIcons.names); empty draws nothing.
    property string icon
    /// The side of the square, in logical pixels.
    property real size: 18
    /// Always a theme role, the destructive colour or white on dark fills.
    property color color: OrvaneTheme.colors.ink

    width: size
    height: size
    // Drawn at this size; Qt asks the provider for the screen's pixels (size × device pixel
    // ratio), so strokes stay sharp at any scale.
    sourceSize.width: Math.ceil(size)
    sourceSize.height: Math.ceil(size)
    source: icon.length > 0 ? OrvaneIcons.url(icon, color) : ""
    fillMode: Image.Stretch
    smooth: true
}
