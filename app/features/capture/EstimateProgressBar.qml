import QtQuick
import Orvane

// A bar that shows its fraction as it is, without animation: rebuilt every frame under an
// estimate, or jumping as each streamed segment completes.
CaptureBar {
    property real fraction: 0

    end: fraction
}
