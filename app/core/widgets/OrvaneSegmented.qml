import QtQuick
import QtQuick.Layouts
import Orvane

// A segmented control: a soft track of segments, the selected one raised on a surface card. A
// tap on a segment reports its index through `changed`, also when it is already selected; the
// control never moves its own selection, its owner sets `selected` again. A control that is not
// `interactive` is drawn at half opacity and reports taps through `disabledTap` instead.
//
//   OrvaneSegmented {
//       labels: ["Outline", "Prose"]
//       selected: vm.styleIndex
//       onChanged: (index) => vm.setStyleIndex(index)
//   }
Item {
    id: control

    /// One label per segment, left to right.
    property var labels: []
    /// Optional: one icon name per segment.
    property var icons: []
    /// With icons: the icon and the label (true) or the icon alone (false).
    property bool showLabels: true
    /// The index of the selected segment.
    property int selected: 0
    /// Whether taps choose a segment; a control that is not is drawn at opacity 0.5. (Named so
    /// because a disabled item receives no taps at all, and this one still reports them.)
    property bool interactive: true

    /// A segment was tapped.
    signal changed(int index)
    /// The control was tapped while not interactive, so that the owner can say why.
    signal disabledTap()

    implicitWidth: track.implicitWidth
    implicitHeight: track.implicitHeight
    opacity: interactive ? 1 : 0.5

    Rectangle {
        id: track
        implicitWidth: segments.implicitWidth + 8
        implicitHeight: segments.implicitHeight + 8
        radius: 13
        color: OrvaneTheme.colors.accentSoft

        Row {
            id: segments
            x: 4
            y: 4

            Repeater {
                model: control.labels

                delegate: Item {
                    id: segment

                    required property int index
                    required property string modelData
                    readonly property bool isSelected: control.selected === index
                    readonly property string iconName: control.icons && control.icons.length > index
                                                       ? control.icons[index] : ""
                    readonly property bool labelShown: iconName.length === 0 || control.showLabels
                    readonly property color tone: isSelected ? OrvaneTheme.colors.ink : OrvaneTheme.colors.muted
                    // 1 while selected; fill and shadow follow it.
                    property real raised: isSelected ? 1 : 0
                    Behavior on raised {
                        NumberAnimation {
                            duration: 220
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: OrvaneTheme.motion.bezierCurve
                        }
                    }

                    objectName: "segment" + index
                    implicitWidth: content.implicitWidth + 36
                    implicitHeight: content.implicitHeight + 16
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData
                    Accessible.selectable: true
                    Accessible.selected: isSelected
                    Accessible.onPressAction: tap()

                    function tap() {
                        if (control.interactive)
                            control.changed(index)
                        else
                            control.disabledTap()
                    }

                    SoftShadow {
                        anchors.fill: parent
                        radius: 10
                        blur: 12
                        offsetY: 4
                        opacity: segment.raised
                        visible: opacity > 0
                        color: Qt.rgba(OrvaneTheme.colors.ink.r, OrvaneTheme.colors.ink.g, OrvaneTheme.colors.ink.b,
                                       0.1)
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 10
                        color: OrvaneTheme.colors.surface
                        opacity: segment.raised
                    }

                    RowLayout {
                        id: content
                        anchors.centerIn: parent
                        spacing: 7

                        OrvaneIcon {
                            visible: segment.iconName.length > 0
                            icon: segment.iconName
                            size: 18
                            color: segment.tone
                        }
                        Text {
                            visible: segment.labelShown
                            text: segment.modelData
                            font: OrvaneTheme.type.uiStrong.fontAt(12.5)
                            color: segment.tone
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: control.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: segment.tap()
                    }
                }
            }
        }
    }
}
