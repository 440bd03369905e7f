import QtQuick
import Orvane

// An upper-case label over a group of settings rows ("APPEARANCE"), lined up with the rows'
// texts.
Text {
    objectName: "settingsSectionLabel"
    width: parent ? parent.width : implicitWidth
    leftPadding: 24
    rightPadding: 24
    topPadding: 24
    bottomPadding: 8
    elide: Text.ElideRight
    font: OrvaneTheme.type.eyebrow.font
    color: OrvaneTheme.colors.muted
    Accessible.role: Accessible.Heading
}
