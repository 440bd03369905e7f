import QtQuick
import Orvane

// The upload of a capture to the cloud service: "Uploading audio · 42%" over the byte counts,
// or "Uploading audio…" and "Preparing upload…" until the size is known.
TitledProgressView {
    property real uploadedBytes: 0
    property real uploadTotalBytes: 0

    heading: CaptureProgressText.uploadHeading(uploadedBytes, uploadTotalBytes)
    fraction: CaptureProgressText.uploadFraction(uploadedBytes, uploadTotalBytes)
    subline: CaptureProgressText.uploadSubline(uploadedBytes, uploadTotalBytes)
}
