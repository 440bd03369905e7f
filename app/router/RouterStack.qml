import QtQuick
import QtQuick.Controls
import Orvane

// A navigator's pages: the root navigator's (the shell and the full-window pages) or one shell's.
// PageStack tells it what to push, pop or replace; every page enters and leaves with the fade
// and scale of PageTransition, while the page below stays still.
//
// Pages read the room they leave at the top for the caption bar as `StackView.view.pageTopInset`.
StackView {
    id: stack

    /// The shell whose pages this shows; empty for the root navigator.
    property alias shellKey: pages.shellKey
    /// The room at the top of every page that the caption bar covers.
    property real pageTopInset: 0

    PageStack {
        id: pages
        onOperation: (kind, index, items) => stack.apply(kind, index, items)
    }

    function apply(kind, index, items) {
        switch (kind) {
        case PageStack.Reset:
            stack.clear(StackView.Immediate)
            if (items.length > 0)
                stack.push(items, StackView.Immediate)
            break
        case PageStack.Push:
            stack.push(items)
            break
        case PageStack.PopTo:
            stack.pop(stack.get(index, StackView.ForceLoad))
            break
        case PageStack.ReplaceFrom:
            stack.replace(stack.get(index, StackView.ForceLoad), items)
            break
        }
    }

    Component.onCompleted: pages.start()

    pushEnter: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "opacity"; from: 0; to: 1; duration: PageTransition.enterDuration
                easing.type: Easing.Bezier; easing.bezierCurve: PageTransition.opacityCurve
            }
            NumberAnimation {
                property: "scale"; from: PageTransition.startScale; to: 1; duration: PageTransition.enterDuration
                easing.type: Easing.Bezier; easing.bezierCurve: PageTransition.scaleCurve
            }
        }
    }
    // The covered page stays as it is, under the entering one, until that has arrived.
    pushExit: Transition {
        PauseAnimation { duration: PageTransition.enterDuration }
    }
    popEnter: Transition {
        PauseAnimation { duration: PageTransition.exitDuration }
    }
    popExit: Transition {
        ParallelAnimation {
            NumberAnimation {
                property: "opacity"; from: 1; to: 0; duration: PageTransition.exitDuration
                easing.type: Easing.Bezier; easing.bezierCurve: PageTransition.opacityExitCurve
            }
            NumberAnimation {
                property: "scale"; from: 1; to: PageTransition.startScale; duration: PageTransition.exitDuration
                easing.type: Easing.Bezier; easing.bezierCurve: PageTransition.scaleExitCurve
            }
        }
    }
    replaceEnter: pushEnter
    replaceExit: pushExit
}
