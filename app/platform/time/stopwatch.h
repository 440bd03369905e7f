#pragma once

// A stopwatch on the app's clock (Clock::current()), so that views paced in time run on a test's
// fake clock. It measures only while running; starting it again continues from where it stopped.
//
//   Stopwatch watch;           // stopped, at 0
//   watch.start();
//   ...
//   qint64 ms = watch.elapsedMs();

#include <QtGlobal>

namespace orvane {

class Stopwatch
{
public:
    /// Starts measuring; does nothing while running.
    void start();
    /// Stops measuring and keeps the time measured so far; does nothing while stopped.
    void stop();
    /// Back to 0, keeping whether it runs.
    void reset();
    bool isRunning() const { return m_running; }
    /// Whole milliseconds measured.
    qint64 elapsedMs() const { return elapsedMicros() / 1000; }
    /// Microseconds measured. A wall clock set back never makes the time run backwards.
    qint64 elapsedMicros() const;

private:
    qint64 m_accumulated = 0;
    qint64 m_startedAt = 0;
    bool m_running = false;
};

} // namespace orvane
