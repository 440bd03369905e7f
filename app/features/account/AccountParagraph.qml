import QtQuick
import Orvane

// A paragraph of an account page: 14.5 pixels with a line height of 1.5, muted unless told.
Text {
    width: parent ? parent.width : implicitWidth
    wrapMode: Text.Wrap
    font: OrvaneTheme.type.bodySmall.fontAt(14.5)
    lineHeight: 1.5
    color: OrvaneTheme.colors.muted
}
