#pragma once

// The words and fractions of the capture's progress views: the titled upload and encoding
// views, the segment count under a streamed transcript, and durations. Plain functions of the
// capture's published values, so the views only bind them.
//
//   Text { text: CaptureProgressText.uploadHeading(uploaded, total) }       // "Uploading audio · 31%"
//   UploadBar { fraction: CaptureProgressText.uploadFraction(uploaded, total) }

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class CaptureProgressText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit CaptureProgressText(QObject *parent = nullptr);

    /// A titled view's heading: the title and "…" without a fraction, else "Title · 42%".
    static QString heading(const QString &title, std::optional<double> fraction);

    /// A duration as [h:]mm:ss.
    Q_INVOKABLE QString duration(double ms) const;

    /// "Uploading audio", with the percentage once the size is known.
    Q_INVOKABLE QString uploadHeading(double uploadedBytes, double totalBytes) const;
    /// The upload bar's fill: 0 until the size is known.
    Q_INVOKABLE double uploadFraction(double uploadedBytes, double totalBytes) const;
    /// "Preparing upload…" until the size is known, then "3.2 MB of 10.4 MB".
    Q_INVOKABLE QString uploadSubline(double uploadedBytes, double totalBytes) const;

    /// "Saving recording", with the percentage once encoding has begun.
    Q_INVOKABLE QString encodeHeading(double encodeProgress) const;
    /// The encoding bar's fill.
    Q_INVOKABLE double encodeFraction(double encodeProgress) const;
    /// "Saving for later", or the recorded time: "04:09 recorded".
    Q_INVOKABLE QString encodeSubline(bool savingForLater, double elapsedMs) const;

    /// Segments done, never below 0 nor above the total.
    Q_INVOKABLE int segmentsDone(double chunkIndex, double chunkTotal) const;
    /// The segment bar's fill.
    Q_INVOKABLE double segmentFraction(double chunkIndex, double chunkTotal) const;
    /// "Completed 3 of 8 segments…".
    Q_INVOKABLE QString segmentCaption(double chunkIndex, double chunkTotal) const;
};

} // namespace orvane
