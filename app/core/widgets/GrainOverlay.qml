import QtQuick
import Orvane

// The paper grain laid over a whole page (the capture screen, the editor, the splash, the account
// screens): faint ink dots that never move and never catch a click.
//
//   GrainOverlay { }                   // over its parent, at the usual opacity
GrainTexture {
    objectName: "grainOverlay"
    anchors.fill: parent
    color: OrvaneTheme.colors.ink
    opacity: 0.035
}
