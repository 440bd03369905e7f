import QtQuick
import Orvane

// The top of the reading pane's page, above the note's blocks: where the note lives, its title
// and date, the recording, the unfinished-note notice, the rule, the summary and the format
// switch.
Item {
    id: head

    required property ReadingPaneModel model
    /// The room at both sides (the reading column's margin plus 26).
    property real inset: 26

    implicitHeight: column.implicitHeight

    Column {
        id: column
        x: head.inset
        width: head.width - 2 * head.inset
        topPadding: 6

        Text {
            objectName: "readingPaneBreadcrumb"
            width: parent.width
            visible: head.model.breadcrumb.length > 0
            text: head.model.breadcrumb
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: OrvaneTheme.type.mono.font.family
            font.pointSize: OrvaneTheme.type.mono.font.pointSize
            font.weight: OrvaneTheme.type.mono.font.weight
            font.letterSpacing: 0.4
            color: OrvaneTheme.colors.accent
        }
        Item {
            width: 1
            height: 6
        }
        TextEdit {
            objectName: "readingPaneTitle"
            width: parent.width
            Accessible.role: Accessible.Heading
            Accessible.name: text
            text: head.model.title
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: OrvaneTheme.type.display.font
            color: OrvaneTheme.colors.ink
            selectionColor: OrvaneTheme.colors.accentSoft
            selectedTextColor: OrvaneTheme.colors.ink
        }
        Item {
            width: 1
            height: 10
            visible: head.model.dateLabel.length > 0
        }
        Text {
            objectName: "readingPaneDate"
            width: parent.width
            visible: head.model.dateLabel.length > 0
            text: head.model.dateLabel
            textFormat: Text.PlainText
            font: OrvaneTheme.type.mono.font
            color: OrvaneTheme.colors.muted
        }

        AudioSection {
            objectName: "readingPaneAudioSlot"
            width: parent.width
            pane: head.model
        }
        Item {
            objectName: "readingPanePendingSlot"
            width: parent.width
            height: pendingCard.visible ? 14 + pendingCard.implicitHeight : 0
            PendingCard {
                id: pendingCard
                y: 14
                width: parent.width
                pane: head.model
            }
        }

        // The rule: the accent fading out by 70 % of the width.
        Item {
            width: parent.width
            height: 16 + 1 + 18

            Rectangle {
                y: 16
                width: parent.width
                height: 1
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g, OrvaneTheme.colors.accent.b, 0.6) }
                    GradientStop { position: 0.7; color: Qt.rgba(OrvaneTheme.colors.accent.r, OrvaneTheme.colors.accent.g, OrvaneTheme.colors.accent.b, 0) }
                }
            }
        }

        SummaryCard {
            objectName: "readingPaneSummary"
            width: parent.width
            visible: head.model.summary.length > 0
            lines: head.model.summary
        }
        Item {
            width: 1
            height: 24
            visible: head.model.summary.length > 0
        }

        Row {
            objectName: "readingPaneFormat"
            visible: head.model.showFormatSwitch
            spacing: 8

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "FORMAT"
                font: OrvaneTheme.type.eyebrow.font
                color: OrvaneTheme.colors.muted
            }
            OrvaneSegmented {
                objectName: "readingPaneStyleSwitch"
                anchors.verticalCenter: parent.verticalCenter
                labels: ["Outline", "Prose"]
                icons: ["bulletList", "paragraph"]
                showLabels: false
                selected: head.model.styleIndex
                onChanged: (index) => head.model.chooseStyle(index)
            }
        }
        Item {
            width: 1
            height: 22
            visible: head.model.showFormatSwitch
        }
    }
}
