import QtQuick
import Orvane

// The orb in the middle of the capture screen: it breathes at rest and, while `active`
// (recording and not paused), follows the input `levels`, its rings echoing the levels of 220,
// 440 and 660 ms before. It takes the square of 1.78125 × `size` and draws a little beyond it.
OrbView {
    id: orb

    // The base diameter (111 on the capture screen).
    property alias size: orb.diameter

    // Its halo and outer ring reach past its square: they are drawn over the neighbours.
    z: 1
    Accessible.role: Accessible.Animation
    Accessible.name: "Recording level"
    accent: OrvaneTheme.colors.accent
    surface: OrvaneTheme.colors.surface
}
