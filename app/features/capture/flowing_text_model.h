#pragma once

// The pacing behind a transcript that is being written while the user watches: new characters
// fade in one after another instead of jumping into place. Every character of the shown text
// has a reveal time on the model's own stopwatch (or none: settled, drawn fully); a view asks
// runs() at each repaint and draws the settled start as one run, each fading character with
// its own opacity, and the characters not yet started invisible but laid out, so that the lines
// never reflow while the text appears.
//
//   FlowingTextModel model;
//   model.setText(u"Hello"_s);             // the first text of an unpaced model shows at once
//   model.setText(u"Hello there"_s);       // six characters fade in, 28 ms apart
//   connect(&model, &FlowingTextModel::frameChanged, view, [view] { view->update(); });
//
// Time is the app's clock and timers, so a test drives it with TestClock.

#include "platform/time/stopwatch.h"
#include "platform/time/timers.h"

#include <QObject>
#include <QString>

#include <vector>

namespace orvane {

class FlowingTextModel : public QObject
{
    Q_OBJECT

public:
    /// Time between the start of two characters of an unpaced growth, and the slowest pace.
    static constexpr int kCharStepMs = 28;
    /// The largest unpaced growth that fades in; a larger one shows at once.
    static constexpr int kMaxFadedGrowth = 48;
    /// How long one character takes to fade in.
    static constexpr int kFadeMs = 450;
    /// Repaints come at most this often, whatever the frame rate.
    static constexpr int kRepaintMs = 33;
    /// The reveal time of a paced text until its owner says otherwise.
    static constexpr int kDefaultPaceMs = 5000;
    /// A reveal time meaning "settled, drawn fully".
    static constexpr qint64 kSettled = -1;

    /// What to draw at one instant: [0, plainEnd) fully, [plainEnd, startedEnd) with alphas[i -
    /// plainEnd] each, and [startedEnd, end) invisible.
    struct Runs {
        int plainEnd = 0;
        int startedEnd = 0;
        std::vector<double> alphas;
    };

    explicit FlowingTextModel(QObject *parent = nullptr);

    /// Paced: growth is spread over paceMs instead of 28 ms per character. Set before the first text.
    void setPaced(bool paced) { m_paced = paced; }
    bool paced() const { return m_paced; }
    /// The time a paced text takes to reveal what it has not shown yet.
    void setPaceMs(int paceMs) { m_paceMs = paceMs; }
    int paceMs() const { return m_paceMs; }

    /// The text to show. The first call creates the view's state: a paced text reveals, an
    /// unpaced one shows at once. Later calls reveal growth and show any other change at once.
    void setText(const QString &text);

    /// The text laid out now, the invisible tail included.
    const QString &shown() const { return m_shown; }
    /// The reveal time of each character of shown(), in stopwatch milliseconds, or kSettled.
    const std::vector<qint64> &revealTimes() const { return m_revealAtMs; }
    /// The stopwatch time in milliseconds.
    qint64 nowMs() const { return m_clock.elapsedMs(); }
    /// Whether characters are still appearing (the ticker runs).
    bool revealing() const { return m_ticker.isActive(); }
    /// What to draw at the stopwatch time now.
    Runs runs() const { return runsAt(nowMs()); }
    /// What to draw at stopwatch time `nowMs`.
    Runs runsAt(qint64 nowMs) const;

Q_SIGNALS:
    /// The view should repaint: new text, or the fade moved on (at most every 33 ms).
    void frameChanged();
    /// revealing() changed.
    void revealingChanged();

private:
    void appendPaced(const QString &text);
    void settleAll(const QString &text);
    void startTicker();
    void stop();
    void tick();

    bool m_paced = false;
    int m_paceMs = kDefaultPaceMs;
    bool m_created = false;
    QString m_shown;
    std::vector<qint64> m_revealAtMs;
    Stopwatch m_clock;
    TimerHandle m_ticker;
    qint64 m_lastRepaintMs = 0;
};

} // namespace orvane
