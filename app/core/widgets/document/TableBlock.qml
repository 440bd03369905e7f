import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvane

// A table of a note document: a framed grid that scrolls sideways, with an always visible scroll
// bar. Header cells are plain text; body cells show their inline markup. Each column is as wide
// as its widest cell, at most 360 px (longer text wraps), and every cell sits at the top of its
// row, left, centred or right as its column says.
Item {
    id: tableBlock

    /// The header cells, entities decoded.
    property var header: []
    /// "left", "center" or "right" per column.
    property var aligns: []
    /// The body rows: per cell, its inline pieces.
    property var cells: []

    implicitHeight: scroller.height
    height: implicitHeight

    function alignOf(column) {
        const align = aligns[column]
        return align === "center" ? Qt.AlignHCenter : align === "right" ? Qt.AlignRight : Qt.AlignLeft
    }

    Flickable {
        id: scroller
        objectName: "tableScroller"
        width: parent.width
        height: 6 + frame.height + 12
        contentWidth: 4 + frame.width + 4
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.horizontal: ScrollBar {
            id: scrollBar
            objectName: "tableScrollBar"
            policy: ScrollBar.AlwaysOn
            readonly property color muted: OrvaneTheme.colors.muted
            contentItem: Rectangle {
                implicitHeight: 6
                radius: 3
                color: Qt.rgba(scrollBar.muted.r, scrollBar.muted.g, scrollBar.muted.b, scrollBar.pressed ? 0.7 : 0.45)
            }
        }

        Rectangle {
            id: frame
            objectName: "tableFrame"
            x: 4
            y: 6
            width: grid.implicitWidth + 2
            height: grid.implicitHeight + 2
            color: OrvaneTheme.colors.surface
            border.width: 1
            border.color: OrvaneTheme.colors.hairline
            radius: 10

            GridLayout {
                id: grid
                x: 1
                y: 1
                width: implicitWidth
                height: implicitHeight
                columns: Math.max(1, tableBlock.header.length)
                rowSpacing: 0
                columnSpacing: 0

                Repeater {
                    model: tableBlock.header

                    delegate: Item {
                        id: headCell
                        required property string modelData
                        required property int index

                        Layout.row: 0
                        Layout.column: index
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: Math.min(headText.implicitWidth, 360) + 24
                        Layout.preferredHeight: headText.height + 16

                        Text {
                            id: headText
                            objectName: "tableHeader" + headCell.index
                            y: 8
                            x: {
                                const room = headCell.width - 24 - width
                                const align = tableBlock.alignOf(headCell.index)
                                return 12 + (align === Qt.AlignHCenter ? room / 2 : align === Qt.AlignRight ? room : 0)
                            }
                            width: Math.min(implicitWidth, Math.max(1, headCell.width - 24))
                            text: headCell.modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: tableBlock.alignOf(headCell.index)
                            font.family: OrvaneTheme.type.ui.family
                            font.pointSize: OrvaneTheme.type.ui.font.pointSize
                            font.weight: 600
                            font.letterSpacing: OrvaneTheme.type.ui.letterSpacing
                            color: OrvaneTheme.colors.ink
                        }
                    }
                }

                Rectangle {
                    objectName: "tableHeaderRule"
                    Layout.row: 1
                    Layout.column: 0
                    Layout.columnSpan: grid.columns
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: OrvaneTheme.colors.hairline
                }

                Repeater {
                    model: {
                        const flat = []
                        for (let r = 0; r < tableBlock.cells.length; ++r) {
                            for (let c = 0; c < tableBlock.cells[r].length; ++c)
                                flat.push({ row: r, column: c, pieces: tableBlock.cells[r][c] })
                        }
                        return flat
                    }

                    delegate: Item {
                        id: bodyCell
                        required property var modelData

                        Layout.row: modelData.row + 2
                        Layout.column: modelData.column
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: Math.min(cellText.naturalWidth, 360) + 24
                        Layout.preferredHeight: cellText.height + 16

                        InlinePieces {
                            id: cellText
                            objectName: "tableCell" + bodyCell.modelData.row + "_" + bodyCell.modelData.column
                            y: 8
                            x: {
                                const room = bodyCell.width - 24 - width
                                const align = tableBlock.alignOf(bodyCell.modelData.column)
                                return 12 + (align === Qt.AlignHCenter ? room / 2 : align === Qt.AlignRight ? room : 0)
                            }
                            width: Math.max(1, Math.min(Math.ceil(naturalWidth), bodyCell.width - 24))
                            pieces: bodyCell.modelData.pieces
                            fontSize: 15
                            lineHeightFactor: 1.45
                            paper: OrvaneTheme.colors.surface
                        }
                    }
                }
            }
        }
    }
}
