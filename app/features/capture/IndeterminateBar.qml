import QtQuick
import Orvane

// A bar without a fraction: a segment of 0.32 of its width sweeps across it every 1.4 s.
CaptureBar {
    // The segment's left edge as a share of the width (TranscribeEstimateModel.sweepStart).
    property real sweepStart: -0.32

    start: sweepStart
    end: sweepStart + 0.32
}
