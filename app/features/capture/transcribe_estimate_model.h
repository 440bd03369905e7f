#pragma once

// The bar of a cloud transcription without a segment stream: it runs against the service's time
// estimate and never claims to be done (it stops at 98 %), counting the seconds down under it;
// without an estimate it sweeps. A new estimate, or the move from pre-processing to
// transcribing, starts a new bar whose clock begins at 0.
//
//   TranscribeEstimateModel {
//       id: estimate
//       preparing: capture.cloudPreparing
//       prepEstimateMs: capture.prepEstimateMs
//       transcribeEstimateMs: capture.transcribeEstimateMs
//   }
//   Text { text: estimate.heading }   // "Transcribing raw audio…"
//   Text { text: estimate.caption }   // "~12s remaining"

#include "platform/time/stopwatch.h"
#include "platform/time/timers.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class TranscribeEstimateModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The service is still pre-processing the upload.
    Q_PROPERTY(bool preparing READ preparing WRITE setPreparing NOTIFY barChanged)
    Q_PROPERTY(double prepEstimateMs READ prepEstimateMs WRITE setPrepEstimateMs NOTIFY barChanged)
    Q_PROPERTY(double transcribeEstimateMs READ transcribeEstimateMs WRITE setTranscribeEstimateMs NOTIFY barChanged)
    /// "Preparing audio…" or "Transcribing raw audio…".
    Q_PROPERTY(QString heading READ heading NOTIFY barChanged)
    /// The bar's identity: "prep-" or "est-" and the estimate.
    Q_PROPERTY(QString barKey READ barKey NOTIFY barChanged)
    /// No estimate: the bar sweeps.
    Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY barChanged)
    /// The filled share of the bar, 0..0.98.
    Q_PROPERTY(double fraction READ fraction NOTIFY frameChanged)
    /// Milliseconds on the bar's clock.
    Q_PROPERTY(double elapsedMs READ elapsedMs NOTIFY frameChanged)
    /// Left edge of the sweeping segment as a share of the bar's width (-0.32..1).
    Q_PROPERTY(double sweepStart READ sweepStart NOTIFY frameChanged)
    /// The line under the bar.
    Q_PROPERTY(QString caption READ caption NOTIFY frameChanged)

public:
    /// The determinate bar never fills past this: the estimate is only an estimate.
    static constexpr double kMaxFraction = 0.98;
    /// One sweep of the indeterminate bar, and the segment's share of the width.
    static constexpr int kSweepMs = 1400;
    static constexpr double kSweepWidth = 0.32;

    explicit TranscribeEstimateModel(QObject *parent = nullptr);

    bool preparing() const { return m_preparing; }
    void setPreparing(bool preparing);
    double prepEstimateMs() const { return double(m_prepEstimateMs); }
    void setPrepEstimateMs(double ms);
    double transcribeEstimateMs() const { return double(m_transcribeEstimateMs); }
    void setTranscribeEstimateMs(double ms);

    QString heading() const;
    QString barKey() const;
    /// The estimate the bar runs against.
    qint64 estimateMs() const { return m_preparing ? m_prepEstimateMs : m_transcribeEstimateMs; }
    bool indeterminate() const { return estimateMs() < 1; }
    double elapsedMs() const { return double(m_clock.elapsedMs()); }
    double fraction() const;
    double sweepStart() const { return sweepStartAt(m_clock.elapsedMs()); }
    QString caption() const;

    /// The sweeping segment's left edge after `elapsedMs`, as a share of the width.
    static double sweepStartAt(qint64 elapsedMs);
    /// The caption of a bar with `estimateMs` after `elapsedMs`.
    static QString captionAt(qint64 estimateMs, qint64 elapsedMs);
    /// The fill of a bar with `estimateMs` after `elapsedMs`.
    static double fractionAt(qint64 estimateMs, qint64 elapsedMs);

Q_SIGNALS:
    void barChanged();
    /// The bar's clock moved on (every frame).
    void frameChanged();

private:
    void changed(const QString &keyBefore);

    bool m_preparing = false;
    qint64 m_prepEstimateMs = 0;
    qint64 m_transcribeEstimateMs = 0;
    Stopwatch m_clock;
    TimerHandle m_ticker;
};

} // namespace orvane
