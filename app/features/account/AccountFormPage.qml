import QtQuick
import QtQuick.Controls
import Orvane

// The frame of the account pages: a header with the back button and the title, then one centred
// column at most 460 wide that scrolls under a top fade, holding the heading, the introduction
// and the page's fields and buttons. As a route the page has its own surface under the paper
// grain; inside the settings pane it is bare, and the pane supplies the surface.
//
//   AccountFormPage {
//       title: "Recover account"
//       heading: "Reset your password"
//       intro: "Enter the one-time recovery key …"
//       form: vm
//       AccountField { … }
//       AccountErrorLine { text: vm.errorText }
//   }
//
// Content takes the column's width (`width: parent.width`); `footer` holds what stays pinned
// under the scrolling part.
Rectangle {
    id: page
    objectName: "accountFormPage"

    /// The header's text.
    property string title
    /// The column's serif heading and the paragraph under it.
    property string heading
    property string intro
    /// The page's model (an AccountFormModel): the back button asks it to leave.
    property var form
    /// Shown inside the settings pane rather than as a route.
    property bool inPane: false
    /// The header with the back button and the title (the recovery-key page has none).
    property bool showHeader: true
    /// The column's content, top to bottom.
    default property alias content: body.data
    /// Pinned under the scrolling part, in the same column.
    property alias footer: footerColumn.data
    /// The scrolling part.
    readonly property alias list: flick

    readonly property real columnWidth: Math.min(460, width - 48)

    color: inPane ? "transparent" : OrvaneTheme.colors.background

    Item {
        id: frame
        y: !page.inPane && page.StackView.view ? page.StackView.view.pageTopInset : 0
        width: page.width
        height: page.height - y

        Item {
            id: header
            width: parent.width
            height: page.showHeader ? 56 : 0
            visible: page.showHeader

            ReadingPaneIconButton {
                id: back
                objectName: "accountBack"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                iconName: "back"
                label: "Back"
                enabled: !(page.form && page.form.busy)
                onClicked: page.form.back()
            }
            Text {
                objectName: "accountTitle"
                anchors.left: back.right
                anchors.leftMargin: 6
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                text: page.title
                elide: Text.ElideRight
                maximumLineCount: 1
                font: OrvaneTheme.type.title.fontAt(18)
                color: OrvaneTheme.colors.ink
                Accessible.role: Accessible.Heading
            }
        }

        TopScrollFade {
            anchors.top: header.bottom
            anchors.bottom: footerColumn.top
            width: parent.width
            flickable: flick
            color: page.inPane ? "transparent" : OrvaneTheme.colors.background

            Flickable {
                id: flick
                objectName: "accountList"
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: body.y + body.implicitHeight + 40
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: body
                    x: (flick.width - width) / 2
                    y: page.showHeader ? 16 : 56
                    width: page.columnWidth

                    Text {
                        objectName: "accountHeading"
                        width: parent.width
                        visible: text.length > 0
                        text: page.heading
                        wrapMode: Text.Wrap
                        font: OrvaneTheme.type.display.fontAt(30)
                        color: OrvaneTheme.colors.ink
                        Accessible.role: Accessible.Heading
                    }
                    Item { width: 1; height: 12; visible: page.intro.length > 0 }
                    AccountParagraph {
                        objectName: "accountIntro"
                        visible: text.length > 0
                        text: page.intro
                    }
                    Item { width: 1; height: 12 }
                }
            }
        }

        Column {
            id: footerColumn
            objectName: "accountFooter"
            x: (parent.width - width) / 2
            anchors.bottom: parent.bottom
            anchors.bottomMargin: children.length > 0 ? 24 : 0
            width: page.columnWidth
        }
    }

    GrainOverlay {
        visible: !page.inPane
    }
}
