import QtQuick
import Orvane

// The encoding of the kept recording: "Saving recording · 64%" over the recorded time, or
// "Saving for later" when the user deferred processing.
TitledProgressView {
    property real encodeProgress: 0
    property bool savingForLater: false
    property real elapsedMs: 0

    heading: CaptureProgressText.encodeHeading(encodeProgress)
    fraction: CaptureProgressText.encodeFraction(encodeProgress)
    subline: CaptureProgressText.encodeSubline(savingForLater, elapsedMs)
}
